// Forget by session: one coding-agent conversation, kept forgotten when its transcript is read again.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include "forget/tally.h"
#include "vesk_base/try.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using forget::ForgetSessionCounts;
using vesk_types::NodeId;

Result<ForgetSessionCounts> ForgetWrites::forget_session(std::int64_t session_id, std::int64_t now_ms) {
  auto& conn = connection();
  ForgetSessionCounts c;
  // Every read, delete and insert below shares this one transaction.
  auto tx = VESK_TRY(conn.transaction());

  auto identity = VESK_TRY(conn.one<std::tuple<std::string, std::string>>(
      "SELECT agent, external_id FROM agent_sessions WHERE id = ?1", session_id));
  // An unknown session id fails with a not-found error before anything is changed.
  if (!identity) {
    return std::unexpected(
        Error(vesk_sqlite::Error{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows: agent session"}));
  }
  const auto& [agent, external_id] = *identity;

  auto exec = [&conn](std::string_view batch) -> Result<void> {
    VESK_TRY(conn.exec(batch));
    return {};
  };
  auto changed = [&conn](std::string_view sql, auto... args) -> Result<std::uint64_t> {
    auto r = VESK_TRY(conn.execute(sql, args...));
    return static_cast<std::uint64_t>(r);
  };

  // `SELECT 0 AS id WHERE 0` creates each table with one column and no rows; the DELETE empties a
  // table left over from an earlier call.
  VESK_TRY(
      exec("CREATE TEMP TABLE IF NOT EXISTS _sf_nodes AS SELECT 0 AS id WHERE 0; DELETE FROM _sf_nodes; "
           "CREATE TEMP TABLE IF NOT EXISTS _sf_edges AS SELECT 0 AS id WHERE 0; DELETE FROM _sf_edges;"));
  // The nodes and edges are noted now, because the session's sightings go when its row is deleted.
  for (std::string_view fill :
       {"INSERT INTO _sf_nodes (id) SELECT DISTINCT s.node_id FROM sightings AS s "
        "JOIN session_messages AS m ON m.id = s.session_message_id WHERE m.session_id = ?1 AND s.node_id IS NOT NULL",
        "INSERT INTO _sf_edges (id) SELECT DISTINCT s.edge_id FROM sightings AS s "
        "JOIN session_messages AS m ON m.id = s.session_message_id WHERE m.session_id = ?1 AND s.edge_id IS NOT NULL"}) {
    VESK_TRY(changed(fill, session_id));
  }

  // One tombstone per (session_id, seq); with OR IGNORE, a message that already has a tombstone
  // adds nothing, so the message count is the number of rows inserted.
  auto tombstones =
      VESK_TRY(changed("INSERT OR IGNORE INTO session_message_tombstones (session_id, seq, forgotten_at_ms) "
                       "SELECT session_id, seq, ?2 FROM session_messages WHERE session_id = ?1",
                       session_id, now_ms));
  c.messages = tombstones;

  // Counted before the delete removes these sightings.
  auto sightings = VESK_TRY(conn.one<std::int64_t>(
      "SELECT COUNT(*) FROM sightings AS s JOIN session_messages AS m ON m.id = s.session_message_id "
      "WHERE m.session_id = ?1",
      session_id));
  c.sightings = static_cast<std::uint64_t>(sightings.value_or(0));

  // The messages and their sightings go with the row by cascade.
  VESK_TRY(changed("DELETE FROM agent_sessions WHERE id = ?1", session_id));
  // Recorded by agent and external id, because the numeric session id stops existing once the row
  // is deleted.
  VESK_TRY(
      changed("INSERT OR IGNORE INTO forgotten_sessions (agent, external_id, forgotten_at_ms) "
              "VALUES (?1, ?2, ?3)",
              agent, external_id, now_ms));
  // Edges seen only in this conversation go too, as they do when a frame is forgotten.
  VESK_TRY(
      changed("DELETE FROM edges WHERE id IN (SELECT id FROM _sf_edges) "
              "AND NOT EXISTS (SELECT 1 FROM sightings WHERE edge_id = edges.id)"));
  // Only the noted nodes that have no sighting left in any frame or message are deleted.
  auto nodes =
      VESK_TRY(changed("DELETE FROM nodes WHERE id IN (SELECT id FROM _sf_nodes) "
                       "AND NOT EXISTS (SELECT 1 FROM sightings WHERE node_id = nodes.id)"));
  c.nodes_deleted = nodes;

  // Read before the temp tables are dropped and returned as the touched nodes.
  auto touched = VESK_TRY(conn.query<std::int64_t>("SELECT id FROM _sf_nodes ORDER BY id"));
  for (std::int64_t id : touched) c.touched_nodes.push_back(NodeId{id});
  VESK_TRY(exec("DROP TABLE _sf_nodes; DROP TABLE _sf_edges;"));
  VESK_TRY(tx.commit());
  // For example, 5 touched nodes with 2 deleted give 3 kept; the floor keeps the result from going
  // below zero.
  c.nodes_kept = forget::detail::minus_floor_zero(c.touched_nodes.size(), c.nodes_deleted);
  return c;
}

}  // namespace vesk_store::detail
