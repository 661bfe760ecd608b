#include "modes.h"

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

Result<void> run_cascade(vesk_base::sqlite::Connection& conn, vesk_types::FrameId frame,
                         const std::optional<Payload>& payload, redact::RedactOutcome& outcome) {
  const std::int64_t id = frame.value;
  if (auto r = conn.exec(create_work_tables); !r) return std::unexpected(std::move(r.error()));

  // What the frame alone may be keeping alive, gathered before its row goes.
  if (auto r = conn.execute("INSERT OR IGNORE INTO temp._forget_blobs (id) "
                            "SELECT DISTINCT text_id FROM frame_text WHERE frame_id = ?1",
                            id);
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = conn.execute("INSERT OR IGNORE INTO temp._forget_edges (id) "
                            "SELECT DISTINCT edge_id FROM sightings WHERE frame_id = ?1 AND edge_id IS NOT NULL",
                            id);
      !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = conn.execute("INSERT OR IGNORE INTO temp._forget_nodes (id) "
                            "SELECT DISTINCT node_id FROM sightings WHERE frame_id = ?1 AND node_id IS NOT NULL",
                            id);
      !r) {
    return std::unexpected(std::move(r.error()));
  }

  auto touched = conn.query<std::int64_t>("SELECT id FROM temp._forget_nodes ORDER BY id");
  if (!touched) return std::unexpected(std::move(touched.error()));
  for (auto node : *touched) outcome.touched_nodes.push_back(vesk_types::NodeId{node});

  auto lines = conn.one<std::int64_t>("SELECT count(*) FROM frame_text WHERE frame_id = ?1", id);
  if (!lines) return std::unexpected(std::move(lines.error()));
  outcome.text_lines = count_of(lines->value_or(0));
  auto sightings = conn.one<std::int64_t>("SELECT count(*) FROM sightings WHERE frame_id = ?1", id);
  if (!sightings) return std::unexpected(std::move(sightings.error()));
  outcome.sightings = count_of(sightings->value_or(0));

  // Observed aliases came from this frame only; aliases of other kinds survive without it.
  auto aliases =
      conn.execute("DELETE FROM node_aliases WHERE source_frame_id = ?1 AND alias_kind = 'observed'", id);
  if (!aliases) return std::unexpected(std::move(aliases.error()));
  outcome.aliases_deleted = count_of(*aliases);

  // The schema's foreign keys and triggers take what hangs on the frame with it.
  auto frames = conn.execute("DELETE FROM frames WHERE id = ?1", id);
  if (!frames) return std::unexpected(std::move(frames.error()));
  outcome.frames = count_of(*frames);

  auto blobs = conn.execute(
      "DELETE FROM text_blob WHERE id IN (SELECT id FROM temp._forget_blobs) "
      "AND NOT EXISTS (SELECT 1 FROM frame_text ft WHERE ft.text_id = text_blob.id)");
  if (!blobs) return std::unexpected(std::move(blobs.error()));
  outcome.blobs_deleted = count_of(*blobs);

  auto edges = conn.execute(
      "DELETE FROM edges WHERE id IN (SELECT id FROM temp._forget_edges) "
      "AND NOT EXISTS (SELECT 1 FROM sightings s WHERE s.edge_id = edges.id)");
  if (!edges) return std::unexpected(std::move(edges.error()));
  outcome.edges_deleted = count_of(*edges);

  auto nodes = conn.execute(
      "DELETE FROM nodes WHERE id IN (SELECT id FROM temp._forget_nodes) "
      "AND NOT EXISTS (SELECT 1 FROM sightings s WHERE s.node_id = nodes.id)");
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  outcome.nodes_deleted = count_of(*nodes);

  auto merges = conn.execute(
      "DELETE FROM merge_candidates WHERE state = 'proposed' "
      "AND (node_a_id IN (SELECT id FROM temp._forget_nodes) OR node_b_id IN (SELECT id FROM temp._forget_nodes)) "
      "AND (NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = merge_candidates.node_a_id) "
      "OR NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = merge_candidates.node_b_id))");
  if (!merges) return std::unexpected(std::move(merges.error()));

  if (payload && outcome.frames > 0) {
    if (auto r = lower_pixel_counter(conn, payload->bytes); !r) return r;
  }
  if (auto r = conn.exec(empty_work_tables); !r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace

Result<void> forget_frame(vesk_base::sqlite::Connection& conn, vesk_types::FrameId frame,
                          const std::optional<Payload>& payload, redact::RedactOutcome& outcome) {
  auto tx = conn.transaction();
  if (!tx) return std::unexpected(std::move(tx.error()));
  redact::RedactOutcome staged;
  // Dropping the guard without a commit rolls the whole frame back.
  if (auto r = run_cascade(conn, frame, payload, staged); !r) return r;
  if (auto done = tx->commit(); !done) return std::unexpected(std::move(done.error()));
  outcome = std::move(staged);
  return {};
}

}  // namespace vesk_store::redaction_detail
