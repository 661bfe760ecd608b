// Forget by session: one coding-agent conversation, kept forgotten when its transcript is read again.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include "forget/tally.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using forget::ForgetSessionCounts;
using vesk_types::NodeId;

Result<ForgetSessionCounts> ForgetWrites::forget_session(std::int64_t session_id, std::int64_t now_ms) {
  auto& conn = connection();
  ForgetSessionCounts c;
  auto tx = conn.transaction();
  if (!tx) return std::unexpected(Error(std::move(tx.error())));

  auto identity = conn.one<std::tuple<std::string, std::string>>(
      "SELECT agent, external_id FROM agent_sessions WHERE id = ?1", session_id);
  if (!identity) return std::unexpected(Error(std::move(identity.error())));
  if (!*identity) {
    return std::unexpected(
        Error(vesk_base::sqlite::Error{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows: agent session"}));
  }
  const auto& [agent, external_id] = **identity;

  auto exec = [&conn](std::string_view batch) -> Result<void> {
    if (auto r = conn.exec(batch); !r) return std::unexpected(Error(std::move(r.error())));
    return {};
  };
  auto changed = [&conn](std::string_view sql, auto... args) -> Result<std::uint64_t> {
    auto r = conn.execute(sql, args...);
    if (!r) return std::unexpected(Error(std::move(r.error())));
    return static_cast<std::uint64_t>(*r);
  };

  if (auto r = exec("CREATE TEMP TABLE IF NOT EXISTS _sf_nodes AS SELECT 0 AS id WHERE 0; DELETE FROM _sf_nodes; "
                    "CREATE TEMP TABLE IF NOT EXISTS _sf_edges AS SELECT 0 AS id WHERE 0; DELETE FROM _sf_edges;");
      !r) {
    return std::unexpected(r.error());
  }
  for (std::string_view fill :
       {"INSERT INTO _sf_nodes (id) SELECT DISTINCT s.node_id FROM sightings AS s "
        "JOIN session_messages AS m ON m.id = s.session_message_id WHERE m.session_id = ?1 AND s.node_id IS NOT NULL",
        "INSERT INTO _sf_edges (id) SELECT DISTINCT s.edge_id FROM sightings AS s "
        "JOIN session_messages AS m ON m.id = s.session_message_id WHERE m.session_id = ?1 AND s.edge_id IS NOT NULL"}) {
    if (auto r = changed(fill, session_id); !r) return std::unexpected(r.error());
  }

  auto tombstones = changed(
      "INSERT OR IGNORE INTO session_message_tombstones (session_id, seq, forgotten_at_ms) "
      "SELECT session_id, seq, ?2 FROM session_messages WHERE session_id = ?1",
      session_id, now_ms);
  if (!tombstones) return std::unexpected(tombstones.error());
  c.messages = *tombstones;

  auto sightings = conn.one<std::int64_t>(
      "SELECT COUNT(*) FROM sightings AS s JOIN session_messages AS m ON m.id = s.session_message_id "
      "WHERE m.session_id = ?1",
      session_id);
  if (!sightings) return std::unexpected(Error(std::move(sightings.error())));
  c.sightings = static_cast<std::uint64_t>(sightings->value_or(0));

  // The messages and their sightings go with the row by cascade.
  if (auto r = changed("DELETE FROM agent_sessions WHERE id = ?1", session_id); !r) return std::unexpected(r.error());
  if (auto r = changed("INSERT OR IGNORE INTO forgotten_sessions (agent, external_id, forgotten_at_ms) "
                       "VALUES (?1, ?2, ?3)",
                       agent, external_id, now_ms);
      !r) {
    return std::unexpected(r.error());
  }
  // Edges seen only in this conversation go too, as they do when a frame is forgotten.
  if (auto r = changed("DELETE FROM edges WHERE id IN (SELECT id FROM _sf_edges) "
                       "AND NOT EXISTS (SELECT 1 FROM sightings WHERE edge_id = edges.id)");
      !r) {
    return std::unexpected(r.error());
  }
  auto nodes = changed("DELETE FROM nodes WHERE id IN (SELECT id FROM _sf_nodes) "
                       "AND NOT EXISTS (SELECT 1 FROM sightings WHERE node_id = nodes.id)");
  if (!nodes) return std::unexpected(nodes.error());
  c.nodes_deleted = *nodes;

  auto touched = conn.query<std::int64_t>("SELECT id FROM _sf_nodes ORDER BY id");
  if (!touched) return std::unexpected(Error(std::move(touched.error())));
  for (std::int64_t id : *touched) c.touched_nodes.push_back(NodeId{id});
  if (auto r = exec("DROP TABLE _sf_nodes; DROP TABLE _sf_edges;"); !r) return std::unexpected(r.error());
  if (auto r = tx->commit(); !r) return std::unexpected(Error(std::move(r.error())));
  c.nodes_kept = forget::detail::minus_floor_zero(c.touched_nodes.size(), c.nodes_deleted);
  return c;
}

}  // namespace vesk_store::detail
