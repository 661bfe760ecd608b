// Building the relation-evidence answer on the serving connection.
#include "socket/reads/relation_evidence.h"

#include <algorithm>

#include "socket/reads/privacy_check.h"
#include "socket/reads/relation_phrase.h"
#include "vesk_graph/serve.h"
#include "vesk_proto/replies_memory.h"
#include "vesk_store/relations/relation_evidence.h"
#include "vesk_types/provenance.h"

namespace vesk_daemon::socket {
namespace {

using vesk_server::proto::Response;

// Every failure below returns this same text, so the reply does not show which check failed.
constexpr std::string_view kNoLongerAvailable = "This relationship is no longer available.";
// The most frame ids one answer lists; all of them are counted.
constexpr std::size_t kListedFrames = 100;

// The end may be named: at least one of its sightings may still be shown.
bool servable(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules, vesk_types::NodeId end) {
  // A failed read counts as not servable.
  auto filtered = vesk_graph::serve::filter_sources(store, rules, end, vesk_graph::serve::kNewestOnly);
  return filtered && !filtered->sources.empty();
}

}  // namespace

// Filters the edge's frames through the privacy rules, checks that both ends can still be named,
// and builds the sentence label with a capped frame list.
Response relation_evidence_response(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                    std::int64_t edge_id) {
  auto evidence = store.relation_evidence(edge_id);
  // A missing edge, a failed read and an edge with no frames all give the same answer.
  if (!evidence || !*evidence || (*evidence)->frames.empty()) return Response::error(std::string(kNoLongerAvailable));
  const auto& edge = **evidence;

  std::vector<std::int64_t> kept;
  for (const vesk_types::FrameId frame : edge.frames) {
    // A frame whose provenance cannot be read, or is absent, is dropped as if a rule covered it.
    auto provenance = store.frame_provenance(frame);
    if (provenance && *provenance && reads::provenance_allowed(rules, **provenance)) kept.push_back(frame.value);
  }
  if (kept.empty()) return Response::error(std::string(kNoLongerAvailable));
  // Even with frames kept, the relation is withheld if either end has no newest source left to
  // show.
  if (!servable(store, rules, edge.src_id) || !servable(store, rules, edge.dst_id)) {
    return Response::error(std::string(kNoLongerAvailable));
  }
  auto src_label = store.node_label(edge.src_id);
  auto dst_label = store.node_label(edge.dst_id);
  if (!src_label || !*src_label || !dst_label || !*dst_label) return Response::error(std::string(kNoLongerAvailable));

  Response::RelationEvidence reply;
  // Reads as source label, relation phrase, then destination label, joined by single spaces.
  reply.label = (*src_label)->second + " " + reads::relation_phrase(edge.relation, edge.metadata) + " " +
                (*dst_label)->second;
  // Counted before truncation: 150 kept frames give source_count 150 with only the first 100 ids
  // listed.
  reply.source_count = kept.size();
  kept.resize(std::min(kept.size(), kListedFrames));
  reply.source_frame_ids = std::move(kept);
  return Response(std::move(reply));
}

}  // namespace vesk_daemon::socket
