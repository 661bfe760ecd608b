// What matters now, why a node is there, and search: every node and source passes the serving
// filter under the privacy rules of this moment before it is answered.
#include <algorithm>

#include "socket/socket_answerer.h"
#include "vesk_base/log.h"
#include "vesk_daemon/clock.h"
#include "vesk_graph/search.h"
#include "vesk_graph/serve.h"
#include "vesk_types/provenance.h"

namespace vesk_daemon::socket {
namespace {

using vesk_server::proto::RankedNode;
using vesk_types::NodeId;

// The most nodes a list answers, whatever the limit asked.
constexpr std::uint64_t kMaxListed = 500;
// The most sources `why` lists; it counts them all.
constexpr std::size_t kWhySources = 64;

constexpr std::string_view kNothingServed = "results could not be filtered; nothing served";

}  // namespace

Response SocketAnswerer::top(const Request::Top& request) {
  auto ranking = shared->ranking.lock();
  if (!ranking) return Response::error("ranking unavailable");
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  const std::int64_t now = now_ms();
  const std::uint64_t n = std::min(request.limit, kMaxListed);
  auto candidates = (*ranking)->top(now, static_cast<std::size_t>(std::min(2 * n, kMaxListed)));
  auto rules = rules_within(*shared);
  if (!rules) {
    vesk_base::log::warn("L3 filtering failed", {{"error", "the privacy rules are unavailable"}});
    return Response::error(std::string(kNothingServed));
  }
  auto served = vesk_graph::serve::apply(**store, **rules, **ranking, std::move(candidates), now,
                                         vesk_graph::serve::kListLimit);
  if (!served) {
    vesk_base::log::warn("L3 filtering failed", {{"error", served.error().message()}});
    return Response::error(std::string(kNothingServed));
  }
  auto aliases = (*store)->alias_counts();

  Response::Top reply;
  const std::size_t take = std::min(served->size(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < take; ++i) {
    const auto& one = (*served)[i];
    auto label = (*store)->node_label(one.ranked.node);
    if (!label || !*label) continue;
    RankedNode node;
    node.node_id = one.ranked.node.value;
    node.node_type = std::move((*label)->first);
    node.label = std::move((*label)->second);
    node.score = one.ranked.score;
    node.sources = one.filtered.sources.size();
    node.sources_truncated = one.filtered.sources_truncated;
    for (const auto& source : one.filtered.sources) node.last_seen_ms = std::max(node.last_seen_ms, source.observed_at_ms);
    if (aliases) {
      if (auto it = aliases->find(one.ranked.node); it != aliases->end()) node.aliases = it->second;
    }
    reply.nodes.push_back(std::move(node));
  }
  return Response(std::move(reply));
}

Response SocketAnswerer::search(const Request::Search& request) {
  auto ranking = shared->ranking.lock();
  if (!ranking) return Response::error("ranking unavailable");
  auto store = serving_store.lock();
  if (!store) return Response::error("ranking unavailable");
  const std::int64_t now = now_ms();
  auto rules = rules_within(*shared);
  if (!rules) {
    vesk_base::log::warn("search failed", {{"error", "the privacy rules are unavailable"}});
    return Response::error(std::string(kNothingServed));
  }
  auto found = vesk_graph::search::run(**store, **rules, **ranking, request.query,
                                       static_cast<std::size_t>(std::min<std::uint64_t>(request.limit, kMaxListed)),
                                       now, vesk_graph::serve::kListLimit);
  if (!found) {
    vesk_base::log::warn("search failed", {{"error", found.error().message()}});
    return Response::error(std::string(kNothingServed));
  }
  Response::Search reply;
  if (found->query_too_short) {
    reply.query_too_short = true;
    return Response(std::move(reply));
  }
  for (const auto& hit : found->hits) {
    auto label = (*store)->node_label(hit.node);
    if (!label || !*label) continue;
    RankedNode node;
    node.node_id = hit.node.value;
    node.node_type = std::move((*label)->first);
    node.label = std::move((*label)->second);
    node.score = hit.score;
    node.matched_label = hit.matched_label;
    node.sources = hit.source_count;
    node.sources_truncated = hit.sources_truncated;
    reply.nodes.push_back(std::move(node));
  }
  return Response(std::move(reply));
}

Response SocketAnswerer::why(const Request::Why& request) {
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");
  const NodeId node{request.node_id};
  auto rules = rules_within(*shared);
  if (!rules) {
    vesk_base::log::warn("L3 filtering failed", {{"error", "the privacy rules are unavailable"}});
    return Response::error("sources could not be filtered; nothing served");
  }
  auto filtered = vesk_graph::serve::filter_sources(**store, **rules, node, vesk_graph::serve::kEverySource);
  if (!filtered) {
    vesk_base::log::warn("L3 filtering failed", {{"error", filtered.error().message()}});
    return Response::error("sources could not be filtered; nothing served");
  }
  const auto& sources = filtered->sources;
  Response::Why reply;
  reply.node_id = request.node_id;
  reply.source_count = sources.size();
  for (const auto& source : sources) {
    if (!reply.first_seen_ms || source.observed_at_ms < *reply.first_seen_ms) reply.first_seen_ms = source.observed_at_ms;
  }
  const std::size_t listed = std::min(sources.size(), kWhySources);
  for (std::size_t i = 0; i < listed; ++i) {
    vesk_server::proto::Source out;
    out.frame_id = sources[i].anchor;
    out.observed_at_ms = sources[i].observed_at_ms;
    // A session message has no frame, so it has no provenance either.
    if (sources[i].anchor > 0) {
      auto provenance = (*store)->frame_provenance(vesk_types::FrameId{sources[i].anchor});
      if (provenance && *provenance) {
        out.app_bundle_id = std::move((*provenance)->app_bundle_id);
        out.app_name = std::move((*provenance)->app_name);
        out.context = std::move((*provenance)->window_title);
        out.document_url = std::move((*provenance)->document_url);
      }
    }
    reply.sources.push_back(std::move(out));
  }
  // A thing none of whose evidence may be shown is not named.
  if (!sources.empty()) {
    auto label = (*store)->node_label(node);
    if (label && *label) reply.label = std::move((*label)->second);
  }
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
