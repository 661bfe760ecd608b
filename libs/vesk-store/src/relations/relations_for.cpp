// The relations of an entity, resolved through merges, and their total (the statement and its
// rules are in relations/relation_queries.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "relations/relation_queries.h"
#include "vesk_base/try.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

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
  auto stmt = VESK_TRY(conn.prepared(kRelationsQuery));
  VESK_TRY(stmt.bind_all(node.value, static_cast<std::int64_t>(knowledge::MAX_RELATIONS)));
  std::vector<knowledge::RelatedEdge> edges;
  std::uint64_t total = 0;
  VESK_TRY(stmt.each([&](const vesk_sqlite::Statement& row) {
    if (is_type(row, kRelationsTotalColumn, SQLITE_INTEGER))
      total = static_cast<std::uint64_t>(row.column_int64(kRelationsTotalColumn));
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
