// A node's relations and the evidence of one relation. Neither reads more of a hosted tier than
// its switch, and no neighbour is named whose evidence the privacy rules now keep back.
#include <unordered_set>

#include "vesk_daemon/tiers.h"
#include "socket/reads/relation_evidence.h"
#include "socket/reads/relation_phrase.h"
#include "socket/socket_answerer.h"
#include "vesk_graph/serve.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_store/relations/related_edge.h"

namespace vesk_daemon::socket {
namespace {

using vesk_store::knowledge::RelatedEdge;

// The edges whose other end may be named, and how many were left out; none when the rules or
// the filter are unavailable, as then no neighbour can be named safely.
std::optional<std::pair<std::vector<RelatedEdge>, std::size_t>> servable_edges(
    vesk_store::StoreReader& store, SharedState& shared, std::vector<RelatedEdge> edges) {
  if (edges.empty()) return std::pair{std::move(edges), std::size_t{0}};
  auto rules = rules_within(shared);
  if (!rules) return std::nullopt;
  std::vector<vesk_types::NodeId> others;
  others.reserve(edges.size());
  for (const auto& edge : edges) others.push_back(edge.other_id);
  auto evidence = vesk_graph::serve::filter_sources_many(store, **rules, others, vesk_graph::serve::kListLimit);
  if (!evidence) return std::nullopt;
  std::vector<RelatedEdge> kept;
  for (auto& edge : edges) {
    const auto it = evidence->find(edge.other_id);
    if (it != evidence->end() && !it->second.sources.empty()) kept.push_back(std::move(edge));
  }
  const std::size_t dropped = edges.size() - kept.size();
  return std::pair{std::move(kept), dropped};
}

}  // namespace

Response SocketAnswerer::relations(const Request::Relations& request) {
  auto store = serving_store.lock();
  if (!store) return Response::error("store unavailable");

  std::vector<RelatedEdge> edges;
  std::int64_t total = 0;
  if (auto read = (*store)->neighbourhood(vesk_types::NodeId{request.node_id})) {
    // A failed filter counts as a failed read: nothing is listed.
    if (auto served = servable_edges(**store, *shared, std::move(read->first))) {
      edges = std::move(served->first);
      total = static_cast<std::int64_t>(read->second) - static_cast<std::int64_t>(served->second);
    }
  }

  Response::Relations reply;
  reply.node_id = request.node_id;
  reply.total = total;
  reply.edges.reserve(edges.size());
  for (auto& edge : edges) {
    vesk_server::proto::RelatedEdge out;
    out.edge_id = edge.edge_id;
    out.other_id = edge.other_id.value;
    out.other_label = std::move(edge.other_label);
    out.phrase = reads::relation_phrase(edge.phrase, edge.metadata);
    out.outgoing = edge.outgoing;
    out.sightings = edge.sightings;
    out.last_seen_ms = edge.last_seen_ms;
    out.extractor = std::move(edge.extractor);
    out.other_kind = std::move(edge.other_kind);
    out.other_sources = edge.other_sources;
    reply.edges.push_back(std::move(out));
  }
  if (!reply.edges.empty()) {
    reply.state = vesk_server::proto::kRelationsFound;
  } else {
    // Only the switch is read: looking at the credential could wait on the keychain.
    reply.state = switched_on(**store, "relations.enabled") ? vesk_server::proto::kRelationsNoneFound
                                                                   : vesk_server::proto::kRelationsOff;
  }
  return Response(std::move(reply));
}

Response SocketAnswerer::relation_evidence(const Request::RelationEvidence& request) {
  auto store = serving_store.lock();
  if (!store) return Response::error("Store unavailable. Try again.");
  auto rules = rules_within(*shared);
  if (!rules) return Response::error("This relationship is no longer available.");
  return relation_evidence_response(**store, **rules, request.edge_id);
}

}  // namespace vesk_daemon::socket
