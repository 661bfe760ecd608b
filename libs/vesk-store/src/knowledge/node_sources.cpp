// Where nodes were seen: the source kinds of one node, and the newest provenance of several.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_base::sqlite::Statement;
using vesk_types::NodeId;

namespace {

bool text_or_null(const Statement& row, int col) {
  const int type = row.column_type(col);
  return type == SQLITE_TEXT || type == SQLITE_NULL;
}

std::optional<std::string> optional_text(const Statement& row, int col) {
  if (row.column_type(col) != SQLITE_TEXT) return std::nullopt;
  return row.column_text(col);
}

}  // namespace

Result<std::vector<std::string>> KnowledgeReads::node_source_kinds(NodeId node) {
  auto stmt = VESK_TRY(connection().prepared("SELECT DISTINCT source_kind FROM sightings WHERE node_id = ?1"));
  VESK_TRY(stmt.bind_all(node.value));
  std::vector<std::string> kinds;
  VESK_TRY(stmt.each([&kinds](const Statement& row) {
    if (row.column_type(0) == SQLITE_TEXT) kinds.push_back(row.column_text(0));
  }));
  return kinds;
}

Result<std::unordered_map<std::int64_t, std::vector<knowledge::NodeSourceRow>>>
KnowledgeReads::node_source_provenance_many(std::span<const NodeId> nodes, std::uint64_t per_node) {
  std::unordered_map<std::int64_t, std::vector<knowledge::NodeSourceRow>> out;
  if (nodes.empty() || per_node == 0) return out;
  // A sighting anchored on an agent message stands in for the frame's application and window
  // with the agent and its working directory. Each node's newest sightings are taken by walking
  // the (node_id, observed_at_ms) index backwards, rowid last, so a node costs at most the limit
  // in rows however often it was seen.
  auto stmt = VESK_TRY(connection().prepared(fmt::format(
      "SELECT s.node_id, COALESCE(s.frame_id, -s.session_message_id), s.observed_at_ms, f.app_bundle_id,"
      "       COALESCE(f.app_name, a.agent), COALESCE(f.window_title, a.cwd), f.document_url"
      "  FROM nodes AS w"
      "  JOIN sightings AS s ON s.id IN (SELECT x.id FROM sightings AS x WHERE x.node_id = w.id"
      "                                  ORDER BY x.observed_at_ms DESC, x.id DESC LIMIT ?1)"
      "  LEFT JOIN frames AS f ON f.id = s.frame_id"
      "  LEFT JOIN session_messages AS m ON m.id = s.session_message_id"
      "  LEFT JOIN agent_sessions AS a ON a.id = m.session_id"
      " WHERE w.id IN ({})"
      " ORDER BY s.node_id, s.observed_at_ms DESC, s.id DESC",
      knowledge::detail::id_list(nodes))));
  VESK_TRY(stmt.bind_all(knowledge::detail::sql_limit(per_node)));
  VESK_TRY(stmt.each([&out](const Statement& row) {
    for (int col : {0, 1, 2}) {
      if (row.column_type(col) != SQLITE_INTEGER) return;
    }
    for (int col : {3, 4, 5, 6}) {
      if (!text_or_null(row, col)) return;
    }
    out[row.column_int64(0)].push_back(knowledge::NodeSourceRow{
        row.column_int64(1), row.column_int64(2), optional_text(row, 3), optional_text(row, 4),
        optional_text(row, 5), optional_text(row, 6)});
  }));
  return out;
}

}  // namespace vesk_store::detail
