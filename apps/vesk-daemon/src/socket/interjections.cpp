// Semantic interjections and the signals they learn from.
#include "socket/interjections/walk.h"
#include "socket/socket_answerer.h"
#include "vesk_base/log.h"
#include "vesk_daemon/clock.h"
#include "vesk_proto/replies_delivery.h"
#include "vesk_store/interjections/held_back.h"

namespace vesk_daemon::socket {
namespace {

using Reply = Response::SemanticInterjection;

// Used to find the start of the current UTC day as now - now % kDayMs; for example, now =
// 90,000,000 gives 86,400,000. This is a UTC midnight, not a local one.
constexpr std::int64_t kDayMs = 86'400'000;
// The most held-back interjections one signals reply lists.
constexpr std::uint64_t kHeldBackListed = 20;

// Answers with the unavailable flag set instead of an error, so a client can tell "nothing can be
// routed now" from a failed request. The cause goes only to the log.
Response unavailable(const std::string& error) {
  vesk_base::log::warn("could not route semantic interjection", {{"error", error}});
  Reply reply;
  reply.unavailable = true;
  return Response(std::move(reply));
}

}  // namespace

// Walks the candidates while holding the serving store and then the delivery engine. It maps the
// walk's outcome to a reply only after both locks are released.
Response SocketAnswerer::next_semantic_interjection(Request::NextSemanticInterjection request) {
  const interjections::WalkInput input{request.interruption_safe, request.local_hour, now_ms()};
  // Taken before any lock.
  const auto rules = rules_within(*shared);

  interjections::WalkResult walked;
  {
    // Both guards are held across the whole walk, so choosing an item and filing its package
    // cannot interleave with another request doing the same.
    auto store = serving_store.lock();
    if (!store) return Response::error("store unavailable");
    auto engine = shared->engine.lock();
    if (!engine) return Response::error("delivery policy unavailable");
    // Missing rules are checked only after both locks are taken. They give an unavailable reply,
    // not an error.
    if (!rules) return unavailable("the privacy rules are unavailable");
    walked = interjections::walk(**store, **engine, **rules, input);
  }

  return std::visit(
      [&]<class W>(W& result) -> Response {
        if constexpr (std::is_same_v<W, interjections::NothingToDeliver>) {
          // An empty reply, neither unavailable nor carrying a node, tells the client there is
          // nothing to show right now.
          return Response(Reply{});
        } else if constexpr (std::is_same_v<W, interjections::RouteFailed>) {
          return unavailable(result.error);
        } else if constexpr (std::is_same_v<W, interjections::PersistFailed>) {
          vesk_base::log::warn("could not persist human context package", {{"error", result.error}});
          // The walk filed nothing, so the client gets an error rather than an item without a
          // stored package.
          return Response::error("context package could not be persisted; nothing delivered");
        } else {
          // Waited for, with no lock held; its failure or time-out changes nothing delivered.
          write_ops::EstablishWorkScope scope;
          // The work scope is keyed by the same scope hash the package was filed under, with the
          // state's subject, if any, as the task hint.
          scope.hint.task_id = result.subject_node_id;
          scope.stable_key = result.scope_key_hash;
          scope.actor = write_ops::ScopeActor::user;
          (void)submit(std::move(scope));
          Reply reply;
          reply.node_id = result.node_id;
          reply.label = std::move(result.label);
          // Always "reopened", because the walk only delivers reopened transitions.
          reply.transition = "reopened";
          reply.package_id = std::move(result.package_id);
          reply.state_class = std::string(result.state_class);
          return Response(std::move(reply));
        }
      },
      walked);
}

// Reads today's shown count, outcome counts and held-back items since the window start, and the
// per-kind stances, all under the serving store's lock. Each read that fails leaves its part of
// the reply at its default.
Response SocketAnswerer::interjection_signals(const Request::InterjectionSignals& request) {
  const std::int64_t now = now_ms();
  // Without a requested start, the window is the last seven days, the same span after which the
  // walk treats a transition as stale.
  const std::int64_t since = request.since_ms.value_or(now - interjections::kStaleAfterMs);
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  Response::InterjectionSignals reply;
  // Today starts at UTC midnight. Only the "shown" outcome is copied, and a failed read leaves
  // shown_today at its default.
  if (auto today = (*store)->interjection_outcome_counts(now - now % kDayMs)) {
    for (const auto& [outcome, count] : *today) {
      if (outcome == "shown") reply.shown_today = count;
    }
  }
  // A failed read gives an empty list.
  reply.counts = (*store)->interjection_outcome_counts(since).value_or(decltype(reply.counts){});
  reply.stances = (*store)->interjection_kind_policy().value_or(decltype(reply.stances){});
  // Lists at most 20 held-back items since the window start; a failed read lists none.
  if (auto held = (*store)->held_back_interjections(since, kHeldBackListed)) {
    for (auto& item : *held) {
      reply.held_back.push_back({item.node_id.value, std::move(item.item_kind), std::move(item.label), item.confidence,
                                 item.sources, item.at_ms});
    }
  }
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
