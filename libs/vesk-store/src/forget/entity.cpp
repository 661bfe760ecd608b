// Forget by entity: every frame and agent message the node, or anything merged into it, was seen on.

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "forget/forget_frames.h"
#include "forget/tally.h"
#include "vesk_base/try.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using forget::ForgetEntityCounts;
using vesk_types::FrameId;
using vesk_types::NodeId;

namespace {

struct MessageStep {
  std::uint64_t messages = 0;
  std::uint64_t nodes_deleted = 0;
};

// The messages go in one transaction: tombstones first, so their positions are never read again.
Result<MessageStep> forget_messages(vesk_sqlite::Connection& conn, const std::string& message_ids,
                                    std::int64_t now_ms) {
  MessageStep step;
  auto tx = VESK_TRY(conn.transaction());
  auto run = [&conn](const std::string& sql) -> Result<std::int64_t> {
    auto stmt = VESK_TRY(conn.prepare(sql));
    VESK_TRY(stmt.run());
    return conn.changes();
  };
  auto exec = [&conn](std::string_view batch) -> Result<void> {
    VESK_TRY(conn.exec(batch));
    return {};
  };

  VESK_TRY(
      exec("CREATE TEMP TABLE IF NOT EXISTS _ef_nodes (id INTEGER PRIMARY KEY); DELETE FROM _ef_nodes; "
           "CREATE TEMP TABLE IF NOT EXISTS _ef_edges (id INTEGER PRIMARY KEY); DELETE FROM _ef_edges;"));
  for (const char* fill : {"INSERT OR IGNORE INTO _ef_nodes (id) SELECT DISTINCT node_id FROM sightings "
                           "WHERE session_message_id IN ({}) AND node_id IS NOT NULL",
                           "INSERT OR IGNORE INTO _ef_edges (id) SELECT DISTINCT edge_id FROM sightings "
                           "WHERE session_message_id IN ({}) AND edge_id IS NOT NULL"}) {
    VESK_TRY(run(fmt::format(fmt::runtime(fill), message_ids)));
  }
  auto tomb = VESK_TRY(
      conn.prepare(fmt::format("INSERT OR IGNORE INTO session_message_tombstones (session_id, seq, forgotten_at_ms) "
                               "SELECT session_id, seq, ?1 FROM session_messages WHERE id IN ({})",
                               message_ids)));
  VESK_TRY(tomb.execute(now_ms));

  auto deleted = VESK_TRY(run(fmt::format("DELETE FROM session_messages WHERE id IN ({})", message_ids)));
  step.messages = static_cast<std::uint64_t>(deleted);
  // Edges seen only on these messages go too, as they do when a frame is forgotten.
  VESK_TRY(
      run("DELETE FROM edges WHERE id IN (SELECT id FROM _ef_edges) "
          "AND NOT EXISTS (SELECT 1 FROM sightings WHERE edge_id = edges.id)"));
  auto nodes =
      VESK_TRY(run("DELETE FROM nodes WHERE id IN (SELECT id FROM _ef_nodes) "
                   "AND NOT EXISTS (SELECT 1 FROM sightings WHERE node_id = nodes.id)"));
  step.nodes_deleted = static_cast<std::uint64_t>(nodes);
  VESK_TRY(exec("DELETE FROM _ef_edges"));
  VESK_TRY(tx.commit());
  return step;
}

}  // namespace

Result<std::vector<std::int64_t>> ForgetReads::messages_of(NodeId node) {
  return forget::detail::kin_anchors(connection(), node, "session_message_id");
}

Result<ForgetEntityCounts> ForgetReads::forget_entity_preview(NodeId node) {
  auto frames = VESK_TRY(self().frames_of(node));
  auto messages = VESK_TRY(self().messages_of(node));
  ForgetEntityCounts c;
  if (frames.empty() && messages.empty()) return c;

  VESK_TRY(forget::detail::fill_preview(connection(), forget::detail::going_of(frames, messages), frames.size(), c));
  c.messages = messages.size();
  return c;
}

Result<ForgetEntityCounts> ForgetWrites::forget_entity(NodeId node, std::int64_t now_ms) {
  auto& conn = connection();
  auto frames = VESK_TRY(self().frames_of(node));
  auto messages = VESK_TRY(self().messages_of(node));
  ForgetEntityCounts c;
  // Nothing was seen: the node itself stays (it goes only as an orphan of a removal).
  if (frames.empty() && messages.empty()) return c;

  // Counted before anything goes. Every going sighting is removed by the end, whether with its
  // anchor or with an edge of a node deleted on the way, so this is also what the preview said.
  const auto going = forget::detail::going_of(frames, messages);
  auto t = VESK_TRY(forget::detail::tally(conn, going));

  VESK_TRY(forget::detail::forget_frames(self(), frames, now_ms, c));
  if (!messages.empty()) {
    auto step = VESK_TRY(forget_messages(conn, going.message_ids, now_ms));
    c.messages = step.messages;
    c.nodes_deleted += step.nodes_deleted;
  }
  c.sightings = t.sightings;
  c.nodes_kept = forget::detail::minus_floor_zero(t.touched, c.nodes_deleted);
  c.kept_sightings_lost = t.kept_sightings_lost;
  return c;
}

}  // namespace vesk_store::detail
