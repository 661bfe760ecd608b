// The impact of a correction: its sources and the memories sighted on them.

#include "impact.h"
#include "vesk_base/try.h"

#include <string>
#include <tuple>

namespace vesk_store::feedback_detail {

namespace {

constexpr std::int64_t kListLimit = 100;

// The memories of a correction as (kind, id): every root of a node sighted on one of its source
// frames, and every edge sighted there. Roots are found by walking retired_into_id upwards; the
// walk is a set union, so even a retirement cycle ends. Session-message sightings have no frame
// and so never join.
constexpr std::string_view kMemories =
    "WITH RECURSIVE "
    "src(frame_id) AS (SELECT frame_id FROM claim_feedback_sources WHERE feedback_id = ?1), "
    "seen(node_id) AS (SELECT DISTINCT s.node_id FROM sightings AS s JOIN src ON s.frame_id = src.frame_id "
    "  WHERE s.node_id IS NOT NULL), "
    "walk(start, cur) AS (SELECT node_id, node_id FROM seen "
    "  UNION SELECT w.start, n.retired_into_id FROM walk AS w JOIN nodes AS n ON n.id = w.cur "
    "  WHERE n.retired_into_id IS NOT NULL), "
    "memories(kind, id) AS ("
    "  SELECT 'node', w.cur FROM walk AS w JOIN nodes AS n ON n.id = w.cur WHERE n.retired_into_id IS NULL "
    "  UNION SELECT 'relation', s.edge_id FROM sightings AS s JOIN src ON s.frame_id = src.frame_id "
    "  WHERE s.edge_id IS NOT NULL) ";

}  // namespace

Result<knowledge::ClaimFeedbackImpact> impact_of(vesk_sqlite::Connection& conn, std::int64_t feedback_id,
                                                 bool duplicate) {
  knowledge::ClaimFeedbackImpact impact;
  impact.duplicate = duplicate;

  auto memories =
      VESK_TRY(conn.one<std::int64_t>(std::string(kMemories) + "SELECT count(*) FROM memories", feedback_id));
  impact.memories = static_cast<std::uint64_t>(memories.value_or(0));

  using Pair = std::tuple<std::string, std::int64_t>;
  auto listed = VESK_TRY(conn.query<Pair>(
      std::string(kMemories) + "SELECT kind, id FROM memories ORDER BY kind, id LIMIT ?2", feedback_id, kListLimit));
  for (const auto& [kind, id] : listed) {
    if (kind == "node") impact.related_node_ids.push_back(vesk_types::NodeId{id});
    else impact.related_relation_ids.push_back(id);
  }

  auto sources = VESK_TRY(
      conn.one<std::int64_t>("SELECT count(*) FROM claim_feedback_sources WHERE feedback_id = ?1", feedback_id));
  impact.sources = static_cast<std::uint64_t>(sources.value_or(0));

  auto first = VESK_TRY(conn.query<std::int64_t>(
      "SELECT frame_id FROM claim_feedback_sources WHERE feedback_id = ?1 ORDER BY frame_id LIMIT ?2", feedback_id,
      kListLimit));
  for (auto id : first) impact.source_frame_ids.push_back(vesk_types::FrameId{id});

  const auto listed_ids = impact.related_node_ids.size() + impact.related_relation_ids.size();
  impact.details_truncated = impact.sources > static_cast<std::uint64_t>(kListLimit) || listed_ids < impact.memories;
  return impact;
}

}  // namespace vesk_store::feedback_detail
