// Statistics computed from sightings on demand: one node with everything merged into it, every
// live node, and the half-life of a node type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

// Aggregates the sightings of the node and of every node retired into it, directly or through
// others. For example, if 9 retired into 5 and 12 into 9, the kin are {5, 9, 12}. Frequency counts
// distinct dedup keys, observations counts every sighting, and first and last are the earliest and
// latest observed times.
Result<std::optional<knowledge::NodeStats>> KnowledgeReads::node_stats(NodeId node) {
  // The kin: the node and, recursively, every node retired into one already collected. UNION
  // (not UNION ALL) ends a retirement cycle.
  auto row = VESK_TRY(connection().one<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>>(
      "WITH RECURSIVE kin (id) AS ("
      "  SELECT ?1"
      "  UNION"
      "  SELECT n.id FROM nodes AS n JOIN kin AS k ON n.retired_into_id = k.id"
      ") "
      "SELECT COUNT(DISTINCT s.dedup_key), COUNT(*), MIN(s.observed_at_ms), MAX(s.observed_at_ms) "
      "FROM sightings AS s WHERE s.node_id IN (SELECT id FROM kin) HAVING COUNT(*) > 0",
      node.value));
  // HAVING drops the single aggregate row when no kin has a sighting, including an unknown id, so
  // the caller gets nullopt instead of zero counts with NULL times.
  if (!row) return std::optional<knowledge::NodeStats>{};
  auto [frequency, observations, first, last] = *row;
  return std::optional<knowledge::NodeStats>{knowledge::NodeStats{frequency, observations, first, last}};
}

// Reads the stored node_stats table instead of recomputing from sightings. The inner join leaves
// out any live node that has no stats row.
Result<std::vector<std::tuple<NodeId, std::string, knowledge::NodeStats>>> KnowledgeReads::all_node_stats() {
  auto stmt = VESK_TRY(
      connection().prepared("SELECT n.id, n.node_type, s.frequency, s.observations, s.first_seen_ms, s.last_seen_ms "
                            "FROM nodes AS n JOIN node_stats AS s ON s.node_id = n.id WHERE n.retired_at_ms IS NULL"));
  std::vector<std::tuple<NodeId, std::string, knowledge::NodeStats>> rows;
  VESK_TRY(stmt.each([&rows](const vesk_sqlite::Statement& row) {
    // A row with an unexpected column type is skipped, not reported.
    if (row.column_type(1) != SQLITE_TEXT) return;
    for (int col : {0, 2, 3, 4, 5}) {
      if (row.column_type(col) != SQLITE_INTEGER) return;
    }
    rows.emplace_back(NodeId{row.column_int64(0)}, row.column_text(1),
                      knowledge::NodeStats{row.column_int64(2), row.column_int64(3), row.column_int64(4),
                                           row.column_int64(5)});
  }));
  return rows;
}

// An exact type row beats the '*' row because `node_type = ?1` is 1 for it and sorts first under
// DESC. With rows ('file', 30) and ('*', 14), 'file' gets 30 and 'person' gets 14.
Result<double> KnowledgeReads::half_life_days(std::string_view node_type) {
  auto days = VESK_TRY(connection().one<double>(
      "SELECT half_life_days FROM decay_policy WHERE node_type IN (?1, '*') ORDER BY node_type = ?1 DESC LIMIT 1",
      node_type));
  // When neither the type nor '*' has a row, the default half-life applies.
  return days.value_or(knowledge::DEFAULT_HALF_LIFE_DAYS);
}

}  // namespace vesk_store::detail
