// The frames behind one relation, with its two ends as the live entities they became.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "relations/relation_queries.h"
#include "vesk_base/try.h"
#include "vesk_store/relations/relation_evidence.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::FrameId;
using vesk_types::NodeId;

// Returns an empty optional when kRelationEndsQuery finds no row for edge_id, and otherwise the
// ends and frames.
Result<std::optional<knowledge::RelationEvidence>> RelationsReads::relation_evidence(std::int64_t edge_id) {
  auto& conn = connection();
  using Ends = std::tuple<std::int64_t, std::int64_t, std::string, std::optional<std::string>>;
  auto ends = VESK_TRY(conn.one<Ends>(kRelationEndsQuery, edge_id));
  if (!ends) return std::optional<knowledge::RelationEvidence>{};

  // Distinct frame ids in ascending order; sightings without a frame are skipped.
  auto frames = VESK_TRY(conn.query<std::int64_t>(
      "SELECT DISTINCT frame_id FROM sightings WHERE edge_id = ?1 AND frame_id IS NOT NULL ORDER BY frame_id",
      edge_id));

  auto& [src, dst, relation, metadata] = *ends;
  // The frame list starts empty and is filled below, so an edge with no framed sightings still
  // returns its ends.
  knowledge::RelationEvidence evidence{NodeId{src}, NodeId{dst}, std::move(relation), std::move(metadata), {}};
  evidence.frames.reserve(frames.size());
  for (std::int64_t frame : frames) evidence.frames.push_back(FrameId{frame});
  return std::optional{std::move(evidence)};
}

}  // namespace vesk_store::detail
