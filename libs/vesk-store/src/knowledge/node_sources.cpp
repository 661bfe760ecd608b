// Where nodes were seen: the source kinds of one node, and the newest provenance of several.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_sqlite/transaction.h"
#include "vesk_base/try.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_sqlite::Statement;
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

// Sighting ids as a JSON array, for json_each.
std::string json_ids(std::span<const std::int64_t> ids) {
  std::string out = "[";
  out.reserve(ids.size() * 8 + 2);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out.push_back(',');
    fmt::format_to(std::back_inserter(out), "{}", ids[i]);
  }
  out.push_back(']');
  return out;
}

// The ids of each node's newest `per_node` sightings, in no particular order.
Result<std::vector<knowledge::NodeSighting>> newest_sighting_ids(vesk_sqlite::Connection& conn,
                                                                 std::span<const NodeId> nodes, std::uint64_t per_node) {
  std::vector<knowledge::NodeSighting> out;
  // Each node's newest sightings by walking the (node_id, observed_at_ms) index backwards, rowid
  // last, so a node costs at most the limit in index entries however often it was seen. The ids
  // come out through a JSON array so that no table row is touched here.
  auto stmt = VESK_TRY(conn.prepared(fmt::format(
      "SELECT w.id, j.value FROM nodes AS w,"
      "  json_each((SELECT json_group_array(x.id) FROM (SELECT y.id FROM sightings AS y WHERE y.node_id = w.id"
      "             ORDER BY y.observed_at_ms DESC, y.id DESC LIMIT ?1) AS x)) AS j"
      " WHERE w.id IN ({})",
      knowledge::detail::id_list(nodes))));
  VESK_TRY(stmt.bind_all(knowledge::detail::sql_limit(per_node)));
  VESK_TRY(stmt.each([&out](const Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) return;
    out.push_back(knowledge::NodeSighting{row.column_int64(0), row.column_int64(1)});
  }));
  return out;
}

// The provenance of the sightings, ascending id; unknown ids and unreadable rows left out.
Result<std::vector<knowledge::SightingSource>> sighting_sources(vesk_sqlite::Connection& conn,
                                                               std::span<const std::int64_t> sightings) {
  std::vector<knowledge::SightingSource> out;
  if (sightings.empty()) return out;
  // In ascending id order the lookups walk the tables' pages in order: on a large store, rows
  // met in a random order cost a cold page each.
  std::vector<std::int64_t> ids(sightings.begin(), sightings.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // A sighting anchored on an agent message stands in for the frame's application and window
  // with the agent and its working directory.
  auto stmt = VESK_TRY(conn.prepared(
      "SELECT s.id, s.node_id, COALESCE(s.frame_id, -s.session_message_id), s.observed_at_ms, f.app_bundle_id,"
      "       COALESCE(f.app_name, a.agent), COALESCE(f.window_title, a.cwd), f.document_url"
      "  FROM json_each(?1) AS j"
      "  JOIN sightings AS s ON s.id = j.value"
      "  LEFT JOIN frames AS f ON f.id = s.frame_id"
      "  LEFT JOIN session_messages AS m ON m.id = s.session_message_id"
      "  LEFT JOIN agent_sessions AS a ON a.id = m.session_id"));
  VESK_TRY(stmt.bind_all(json_ids(ids)));
  out.reserve(ids.size());
  VESK_TRY(stmt.each([&out](const Statement& row) {
    for (int col : {0, 1, 2, 3}) {
      if (row.column_type(col) != SQLITE_INTEGER) return;
    }
    for (int col : {4, 5, 6, 7}) {
      if (!text_or_null(row, col)) return;
    }
    out.push_back(knowledge::SightingSource{
        row.column_int64(0), row.column_int64(1),
        knowledge::NodeSourceRow{row.column_int64(2), row.column_int64(3), optional_text(row, 4),
                                 optional_text(row, 5), optional_text(row, 6), optional_text(row, 7)}});
  }));
  return out;
}

}  // namespace

Result<void> KnowledgeReads::each_source_kind(NodeId node, const std::function<bool(std::string_view)>& visit) {
  auto stmt = VESK_TRY(connection().prepared("SELECT source_kind FROM sightings WHERE node_id = ?1"));
  VESK_TRY(stmt.bind_all(node.value));
  return stmt.each([&visit](const Statement& row) {
    if (row.column_type(0) != SQLITE_TEXT) return true;
    return visit(row.column_text_view(0));
  });
}

Result<std::vector<std::string>> KnowledgeReads::node_source_kinds(NodeId node) {
  std::vector<std::string> kinds;
  VESK_TRY(each_source_kind(node, [&kinds](std::string_view kind) {
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.emplace_back(kind);
    return true;
  }));
  return kinds;
}

Result<knowledge::NewestSources> KnowledgeReads::newest_sources(std::span<const NodeId> nodes, std::uint64_t per_node,
                                                                const std::function<bool(const knowledge::NodeSighting&)>& known) {
  knowledge::NewestSources out;
  if (nodes.empty() || per_node == 0) return out;
  // Both reads see one snapshot, so a sighting forgotten between them cannot shorten a node's list.
  auto snapshot = VESK_TRY(self().read_snapshot());
  out.picked = VESK_TRY(newest_sighting_ids(connection(), nodes, per_node));
  std::vector<std::int64_t> wanted;
  wanted.reserve(out.picked.size());
  for (const auto& p : out.picked) {
    if (!known || !known(p)) wanted.push_back(p.sighting_id);
  }
  out.sources = VESK_TRY(sighting_sources(connection(), wanted));
  if (snapshot) VESK_TRY(snapshot->commit());
  return out;
}

Result<std::unordered_map<std::int64_t, std::vector<knowledge::NodeSourceRow>>>
KnowledgeReads::node_source_provenance_many(std::span<const NodeId> nodes, std::uint64_t per_node) {
  std::unordered_map<std::int64_t, std::vector<knowledge::NodeSourceRow>> out;
  auto sources = VESK_TRY(newest_sources(nodes, per_node, {})).sources;
  // Newest first within a node, the higher id first at equal times: the order of the walk.
  std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
    if (a.node_id != b.node_id) return a.node_id < b.node_id;
    if (a.row.observed_at_ms != b.row.observed_at_ms) return a.row.observed_at_ms > b.row.observed_at_ms;
    return a.sighting_id > b.sighting_id;
  });
  for (auto& s : sources) out[s.node_id].push_back(std::move(s.row));
  return out;
}

}  // namespace vesk_store::detail
