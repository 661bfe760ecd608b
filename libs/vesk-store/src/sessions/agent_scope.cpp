// What an agent's sessions and working directory tie to in the graph.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "sessions/like_pattern.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

// The last component of the working directory, lowercased; none when shorter than two characters.
std::optional<std::string> base_name(std::string_view cwd) {
  while (!cwd.empty() && cwd.back() == '/') cwd.remove_suffix(1);
  const std::size_t slash = cwd.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? cwd : cwd.substr(slash + 1);
  std::string lowered = vesk_base::unicode::to_lower(last);
  if (vesk_base::unicode::count_scalars(lowered) < 2) return std::nullopt;
  return lowered;
}

}  // namespace

Result<std::unordered_set<NodeId>> SessionsReads::nodes_in_agent_scope(std::optional<std::string_view> external_id,
                                                                       std::optional<std::string_view> cwd,
                                                                       std::int64_t since_ms) {
  std::unordered_set<NodeId> out;
  if (!external_id && !cwd) return out;

  // The working directory comes from a transcript: escaped, its "%" and "_" cannot widen the scope.
  std::optional<std::string> url_pattern;
  std::optional<std::string> base;
  std::optional<std::string> title_slash, title_end, title_word;
  if (cwd) {
    url_pattern = "%" + sessions::detail::escape_like(*cwd) + "%";
    base = base_name(*cwd);
    if (base) {
      const std::string escaped = sessions::detail::escape_like(*base);
      title_slash = "%/" + escaped + "%";
      title_end = "% " + escaped;
      title_word = "% " + escaped + " %";
    }
  }

  // The sessions and the recent frames lead the joins (CROSS JOIN fixes the order): the planner,
  // which knows no table sizes, would otherwise walk every sighting by node.
  auto stmt = VESK_TRY(connection().prepared(R"sql(
WITH scoped AS (
  SELECT s.node_id AS node_id, MAX(s.observed_at_ms) AS at
    FROM agent_sessions AS a
    CROSS JOIN session_messages AS m ON m.session_id = a.id
    CROSS JOIN sightings AS s ON s.session_message_id = m.id
   WHERE s.node_id IS NOT NULL
     AND ((?1 IS NOT NULL AND a.external_id = ?1) OR (?2 IS NOT NULL AND a.cwd = ?2))
   GROUP BY s.node_id
  UNION ALL
  SELECT s.node_id, MAX(s.observed_at_ms)
    FROM frames AS f
    CROSS JOIN sightings AS s ON s.frame_id = f.id
   WHERE s.node_id IS NOT NULL
     AND f.captured_at_ms >= ?3
     AND ((?4 IS NOT NULL AND f.document_url LIKE ?4 ESCAPE '\')
       OR (?5 IS NOT NULL AND f.window_title IS NOT NULL
           AND (lower(f.window_title) = ?5
             OR lower(f.window_title) LIKE ?6 ESCAPE '\'
             OR lower(f.window_title) LIKE ?7 ESCAPE '\'
             OR lower(f.window_title) LIKE ?8 ESCAPE '\')))
   GROUP BY s.node_id
)
SELECT node_id, MAX(at) AS latest FROM scoped GROUP BY node_id ORDER BY latest DESC, node_id ASC LIMIT ?9
)sql"));
  VESK_TRY(stmt.bind_all(external_id, cwd, since_ms, url_pattern, base, title_slash, title_end, title_word,
                         sessions::kAgentScopeLimit));
  VESK_TRY(stmt.each([&out](const vesk_sqlite::Statement& row) { out.insert(NodeId{row.column_int64(0)}); }));
  return out;
}

Result<std::optional<NodeId>> SessionsReads::project_in_agent_scope(std::optional<std::string_view> external_id,
                                                                    std::optional<std::string_view> cwd) {
  if (!external_id && !cwd) return std::nullopt;
  // The sessions lead, as above.
  auto r = VESK_TRY(connection().one<std::int64_t>(
      "SELECT s.node_id FROM agent_sessions AS a "
      "CROSS JOIN session_messages AS m ON m.session_id = a.id "
      "CROSS JOIN sightings AS s ON s.session_message_id = m.id "
      "JOIN nodes AS n ON n.id = s.node_id "
      "WHERE ((?1 IS NOT NULL AND a.external_id = ?1) OR (?2 IS NOT NULL AND a.cwd = ?2)) "
      "AND n.retired_at_ms IS NULL AND n.node_type IN ('repo', 'project') "
      "ORDER BY s.observed_at_ms DESC, s.node_id DESC LIMIT 1",
      external_id, cwd));
  if (!r) return std::nullopt;
  return NodeId{*r};
}

Result<std::optional<std::string>> SessionsReads::dominant_cwd(std::span<const NodeId> nodes) {
  if (nodes.empty()) return std::nullopt;
  // The ids go in as one bound JSON array: a cluster of any size keeps the statement text short.
  // Ties go to the smaller working directory, so the answer does not depend on row order.
  auto cwd = VESK_TRY(connection().one<std::string>(
      "SELECT a.cwd FROM sightings AS s "
      "JOIN session_messages AS m ON m.id = s.session_message_id "
      "JOIN agent_sessions AS a ON a.id = m.session_id "
      "WHERE s.node_id IN (SELECT value FROM json_each(?1)) AND a.cwd IS NOT NULL "
      "GROUP BY a.cwd ORDER BY COUNT(*) DESC, a.cwd ASC LIMIT 1",
      knowledge::detail::id_json(nodes)));
  return cwd;
}

}  // namespace vesk_store::detail
