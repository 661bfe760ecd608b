// The relations of an entity, resolved through merges, and their total.
//
// The entity's kin are the node and everything merged into it (directly or down a chain); the
// other end of each of their edges is shown as its root, the node at the top of its chain of
// merges. An edge whose root is kin joins the entity with itself and is no relation; a root that
// is not live (resolved, or merged into a node since deleted) is not shown. The list and the total
// come from one statement, so they cannot disagree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

constexpr std::string_view kRelations = R"sql(
WITH RECURSIVE
kin(id) AS (
  SELECT ?1
  UNION
  SELECT n.id FROM nodes n JOIN kin k ON n.retired_into_id = k.id
),
touching(edge_id, other_id, outgoing) AS (
  SELECT e.id, e.dst_node_id, 1 FROM edges e JOIN kin k ON e.src_node_id = k.id
  UNION ALL
  SELECT e.id, e.src_node_id, 0 FROM edges e JOIN kin k ON e.dst_node_id = k.id
  WHERE e.src_node_id NOT IN (SELECT id FROM kin)
),
up(start, cur) AS (
  SELECT DISTINCT other_id, other_id FROM touching
  UNION
  SELECT u.start, n.retired_into_id FROM up u JOIN nodes n ON n.id = u.cur WHERE n.retired_into_id IS NOT NULL
),
root_of(node_id, root_id) AS (
  SELECT u.start, u.cur FROM up u JOIN nodes n ON n.id = u.cur WHERE n.retired_into_id IS NULL
),
shown(edge_id, root_id, outgoing) AS (
  SELECT t.edge_id, r.root_id, t.outgoing
  FROM touching t
  JOIN root_of r ON r.node_id = t.other_id
  JOIN nodes n ON n.id = r.root_id
  WHERE n.retired_at_ms IS NULL AND r.root_id NOT IN (SELECT id FROM kin)
),
root_kin(root_id, id) AS (
  SELECT DISTINCT root_id, root_id FROM shown
  UNION
  SELECT rk.root_id, m.id FROM root_kin rk JOIN nodes m ON m.retired_into_id = rk.id
),
root_sources(root_id, n) AS (
  SELECT rk.root_id, COUNT(s.id) FROM root_kin rk LEFT JOIN sightings s ON s.node_id = rk.id GROUP BY rk.root_id
),
edge_evidence(edge_id, n, last_ms, extractor) AS (
  SELECT sh.edge_id, COUNT(s.id), COALESCE(MAX(s.observed_at_ms), 0), MIN(s.extractor)
  FROM shown sh LEFT JOIN sightings s ON s.edge_id = sh.edge_id
  GROUP BY sh.edge_id
)
SELECT sh.edge_id, sh.root_id, COALESCE(n.display_label, n.label), e.relation, sh.outgoing,
       ev.n, ev.last_ms, n.node_type, rs.n, ev.extractor, e.metadata, COUNT(*) OVER ()
FROM shown sh
JOIN edges e ON e.id = sh.edge_id
JOIN nodes n ON n.id = sh.root_id
JOIN edge_evidence ev ON ev.edge_id = sh.edge_id
JOIN root_sources rs ON rs.root_id = sh.root_id
ORDER BY ev.n DESC, ev.last_ms DESC, sh.edge_id
LIMIT ?2
)sql";

constexpr int kTotalColumn = 11;

bool is_type(const vesk_sqlite::Statement& row, int col, int type) { return row.column_type(col) == type; }
bool is_text_or_null(const vesk_sqlite::Statement& row, int col) {
  return row.column_type(col) == SQLITE_TEXT || row.column_type(col) == SQLITE_NULL;
}

// The row as a relation; none when a column is not of its stored type.
std::optional<knowledge::RelatedEdge> read_row(const vesk_sqlite::Statement& row) {
  for (int col : {0, 1, 4, 5, 6, 8}) {
    if (!is_type(row, col, SQLITE_INTEGER)) return std::nullopt;
  }
  for (int col : {2, 3, 7}) {
    if (!is_type(row, col, SQLITE_TEXT)) return std::nullopt;
  }
  if (!is_text_or_null(row, 9) || !is_text_or_null(row, 10)) return std::nullopt;

  knowledge::RelatedEdge edge;
  edge.edge_id = row.column_int64(0);
  edge.other_id = NodeId{row.column_int64(1)};
  edge.other_label = row.column_text(2);
  edge.phrase = row.column_text(3);
  for (char& c : edge.phrase) {
    if (c == '_') c = ' ';
  }
  edge.outgoing = row.column_int64(4) != 0;
  edge.sightings = row.column_int64(5);
  edge.last_seen_ms = row.column_int64(6);
  edge.other_kind = row.column_text(7);
  edge.other_sources = row.column_int64(8);
  edge.extractor = row.column<std::optional<std::string>>(9);
  edge.metadata = row.column<std::optional<std::string>>(10);
  return edge;
}

Result<std::pair<std::vector<knowledge::RelatedEdge>, std::uint64_t>> read_relations(vesk_sqlite::Connection& conn,
                                                                                    NodeId node) {
  auto stmt = VESK_TRY(conn.prepared(kRelations));
  VESK_TRY(stmt.bind_all(node.value, static_cast<std::int64_t>(knowledge::MAX_RELATIONS)));
  std::vector<knowledge::RelatedEdge> edges;
  std::uint64_t total = 0;
  VESK_TRY(stmt.each([&](const vesk_sqlite::Statement& row) {
    if (is_type(row, kTotalColumn, SQLITE_INTEGER)) total = static_cast<std::uint64_t>(row.column_int64(kTotalColumn));
    if (auto edge = read_row(row)) edges.push_back(std::move(*edge));
  }));
  return std::pair{std::move(edges), total};
}

}  // namespace

Result<std::vector<knowledge::RelatedEdge>> RelationsReads::relations_for(NodeId node) {
  auto found = VESK_TRY(read_relations(connection(), node));
  return std::move(found.first);
}

Result<std::pair<std::vector<knowledge::RelatedEdge>, std::uint64_t>> RelationsReads::neighbourhood(NodeId node) {
  return read_relations(connection(), node);
}

}  // namespace vesk_store::detail
