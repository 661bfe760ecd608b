// Forget mode: deleting a frame and what was derived from it alone.

#include "modes.h"
#include "vesk_base/try.h"

#include <string_view>

namespace vesk_store::redaction_detail {

namespace {

constexpr std::string_view create_work_tables =
    "CREATE TEMP TABLE IF NOT EXISTS _forget_edges (id INTEGER PRIMARY KEY);"
    "CREATE TEMP TABLE IF NOT EXISTS _forget_nodes (id INTEGER PRIMARY KEY);"
    "CREATE TEMP TABLE IF NOT EXISTS _forget_blobs (id INTEGER PRIMARY KEY);"
    "DELETE FROM temp._forget_edges;"
    "DELETE FROM temp._forget_nodes;"
    "DELETE FROM temp._forget_blobs;";

// The work tables are emptied, not dropped: dropping changes the schema, which makes SQLite
// recompile every cached statement of the connection on its next use.
constexpr std::string_view empty_work_tables =
    "DELETE FROM temp._forget_edges;"
    "DELETE FROM temp._forget_nodes;"
    "DELETE FROM temp._forget_blobs;";

template <class T>
std::uint64_t count_of(const T& changed) {
  return changed > 0 ? static_cast<std::uint64_t>(changed) : 0;
}

Result<void> run_cascade(vesk_sqlite::Connection& conn, vesk_types::FrameId frame,
                         const std::optional<Payload>& payload, redact::RedactOutcome& outcome) {
  const std::int64_t id = frame.value;
  VESK_TRY(conn.exec(create_work_tables));

  // What the frame alone may be keeping alive, gathered before its row goes.
  VESK_TRY(
      conn.execute("INSERT OR IGNORE INTO temp._forget_blobs (id) "
                   "SELECT DISTINCT text_id FROM frame_text WHERE frame_id = ?1",
                   id));
  VESK_TRY(
      conn.execute("INSERT OR IGNORE INTO temp._forget_edges (id) "
                   "SELECT DISTINCT edge_id FROM sightings WHERE frame_id = ?1 AND edge_id IS NOT NULL",
                   id));
  VESK_TRY(
      conn.execute("INSERT OR IGNORE INTO temp._forget_nodes (id) "
                   "SELECT DISTINCT node_id FROM sightings WHERE frame_id = ?1 AND node_id IS NOT NULL",
                   id));

  auto touched = VESK_TRY(conn.query<std::int64_t>("SELECT id FROM temp._forget_nodes ORDER BY id"));
  for (auto node : touched) outcome.touched_nodes.push_back(vesk_types::NodeId{node});

  auto lines = VESK_TRY(conn.one<std::int64_t>("SELECT count(*) FROM frame_text WHERE frame_id = ?1", id));
  outcome.text_lines = count_of(lines.value_or(0));
  auto sightings = VESK_TRY(conn.one<std::int64_t>("SELECT count(*) FROM sightings WHERE frame_id = ?1", id));
  outcome.sightings = count_of(sightings.value_or(0));

  // Observed aliases came from this frame only; aliases of other kinds survive without it.
  auto aliases =
      VESK_TRY(conn.execute("DELETE FROM node_aliases WHERE source_frame_id = ?1 AND alias_kind = 'observed'", id));
  outcome.aliases_deleted = count_of(aliases);

  // The schema's foreign keys and triggers take what hangs on the frame with it.
  auto frames = VESK_TRY(conn.execute("DELETE FROM frames WHERE id = ?1", id));
  outcome.frames = count_of(frames);

  auto blobs =
      VESK_TRY(conn.execute("DELETE FROM text_blob WHERE id IN (SELECT id FROM temp._forget_blobs) "
                            "AND NOT EXISTS (SELECT 1 FROM frame_text ft WHERE ft.text_id = text_blob.id)"));
  outcome.blobs_deleted = count_of(blobs);

  auto edges =
      VESK_TRY(conn.execute("DELETE FROM edges WHERE id IN (SELECT id FROM temp._forget_edges) "
                            "AND NOT EXISTS (SELECT 1 FROM sightings s WHERE s.edge_id = edges.id)"));
  outcome.edges_deleted = count_of(edges);

  auto nodes =
      VESK_TRY(conn.execute("DELETE FROM nodes WHERE id IN (SELECT id FROM temp._forget_nodes) "
                            "AND NOT EXISTS (SELECT 1 FROM sightings s WHERE s.node_id = nodes.id)"));
  outcome.nodes_deleted = count_of(nodes);

  VESK_TRY(conn.execute(
      "DELETE FROM merge_candidates WHERE state = 'proposed' "
      "AND (node_a_id IN (SELECT id FROM temp._forget_nodes) OR node_b_id IN (SELECT id FROM temp._forget_nodes)) "
      "AND (NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = merge_candidates.node_a_id) "
      "OR NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = merge_candidates.node_b_id))"));

  if (payload && outcome.frames > 0) {
    if (auto r = lower_pixel_counter(conn, payload->bytes); !r) return r;
  }
  VESK_TRY(conn.exec(empty_work_tables));
  return {};
}

}  // namespace

Result<void> forget_frame(vesk_sqlite::Connection& conn, vesk_types::FrameId frame,
                          const std::optional<Payload>& payload, redact::RedactOutcome& outcome) {
  auto tx = VESK_TRY(conn.transaction());
  redact::RedactOutcome staged;
  // Dropping the guard without a commit rolls the whole frame back.
  if (auto r = run_cascade(conn, frame, payload, staged); !r) return r;
  VESK_TRY(tx.commit());
  outcome = std::move(staged);
  return {};
}

}  // namespace vesk_store::redaction_detail
