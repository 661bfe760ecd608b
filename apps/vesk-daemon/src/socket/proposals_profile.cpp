// Merge proposals waiting for the user, and the work profile as far as the privacy rules let it
// be served.
#include "socket/socket_answerer.h"
#include "vesk_base/unicode.h"
#include "vesk_daemon/clock.h"
#include "vesk_graph/inject/profile.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"

namespace vesk_daemon::socket {

Response SocketAnswerer::proposals(const Request::Proposals& request) {
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  // An inbox that could not be read must not look empty: the user would think nothing waits.
  auto open = (*store)->open_proposals(request.limit);
  if (!open) return Response::error("could not read merge proposals: " + open.error().message());
  Response::Proposals reply;
  reply.proposals.reserve(open->size());
  for (auto& p : *open) {
    reply.proposals.push_back({p.id, std::move(p.node_type), p.a_id.value, p.b_id.value, std::move(p.a_label),
                               p.a_sources, std::move(p.b_label), p.b_sources, std::move(p.method)});
  }
  return Response(std::move(reply));
}

Response SocketAnswerer::profile() {
  // The snapshot is taken before the store's lock, as every holder of both orders them.
  auto rules = rules_within(*shared);
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  if (!rules) return Response::error("could not read the profile: the privacy rules are unavailable");
  const std::int64_t now = now_ms();
  auto servable = vesk_graph::inject::servable_profile(**store, **rules, now);
  if (!servable) return Response::error("could not read the profile: " + servable.error().message());
  Response::Profile reply;
  if (!*servable) return Response(std::move(reply));
  reply.body = std::string(vesk_base::unicode::trim(**servable));
  // The metadata only adds to the text: a failed read leaves it out.
  if (auto stored = (*store)->current_profile(); stored && *stored) {
    reply.generated_at_ms = (*stored)->generated_at_ms;
    reply.cited = (*stored)->cited_node_ids.size();
    reply.uncited_dropped = (*stored)->uncited_dropped;
  }
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
