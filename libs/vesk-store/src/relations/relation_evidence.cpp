// The frames behind one relation, with its two ends as the live entities they became.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_store/relations/relation_evidence.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::FrameId;
using vesk_types::NodeId;

namespace {

// Each end climbs its chain of merges to the first live node; an end that reaches none (resolved,
// or merged into a node since deleted) has no root and the edge is not shown.
constexpr std::string_view kEnds = R"sql(
WITH RECURSIVE
up(start, cur) AS (
  SELECT n.id, n.id FROM edges e JOIN nodes n ON n.id IN (e.src_node_id, e.dst_node_id) WHERE e.id = ?1
  UNION
  SELECT u.start, n.retired_into_id FROM up u JOIN nodes n ON n.id = u.cur
  WHERE n.retired_at_ms IS NOT NULL AND n.retired_into_id IS NOT NULL
),
root_of(node_id, root_id) AS (
  SELECT u.start, u.cur FROM up u JOIN nodes n ON n.id = u.cur WHERE n.retired_at_ms IS NULL
)
SELECT rs.root_id, rd.root_id, e.relation, e.metadata
FROM edges e
JOIN root_of rs ON rs.node_id = e.src_node_id
JOIN root_of rd ON rd.node_id = e.dst_node_id
WHERE e.id = ?1 AND rs.root_id <> rd.root_id
)sql";

}  // namespace

Result<std::optional<knowledge::RelationEvidence>> RelationsReads::relation_evidence(std::int64_t edge_id) {
  auto& conn = connection();
  using Ends = std::tuple<std::int64_t, std::int64_t, std::string, std::optional<std::string>>;
  auto ends = VESK_TRY(conn.one<Ends>(kEnds, edge_id));
  if (!ends) return std::optional<knowledge::RelationEvidence>{};

  auto frames = VESK_TRY(conn.query<std::int64_t>(
      "SELECT DISTINCT frame_id FROM sightings WHERE edge_id = ?1 AND frame_id IS NOT NULL ORDER BY frame_id",
      edge_id));

  auto& [src, dst, relation, metadata] = *ends;
  knowledge::RelationEvidence evidence{NodeId{src}, NodeId{dst}, std::move(relation), std::move(metadata), {}};
  evidence.frames.reserve(frames.size());
  for (std::int64_t frame : frames) evidence.frames.push_back(FrameId{frame});
  return std::optional{std::move(evidence)};
}

}  // namespace vesk_store::detail
