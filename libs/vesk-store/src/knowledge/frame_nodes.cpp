// Which nodes were seen on a set of frames.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "knowledge/sql_helpers.h"
#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::FrameId;
using vesk_types::NodeId;

// Counts, for each node that is not retired, how many distinct frames among `frames` it was
// sighted on. The result is ordered most frames first, with ties by ascending node id, and holds
// at most `limit` rows. For example, sightings of node 7 on frames 1, 1 and 2 give (7, 2).
Result<std::vector<std::pair<NodeId, std::int64_t>>> KnowledgeReads::nodes_on_frames(std::span<const FrameId> frames,
                                                                                     std::uint64_t limit) {
  std::vector<std::pair<NodeId, std::int64_t>> out;
  // An empty frame list or a zero limit returns an empty result without preparing any statement.
  if (frames.empty() || limit == 0) return out;
  // The id list changes with every call, so the statement is not cached.
  auto stmt = VESK_TRY(
      connection().prepare(fmt::format("SELECT s.node_id, COUNT(DISTINCT s.frame_id) AS frames "
                                       "FROM sightings AS s JOIN nodes AS n ON n.id = s.node_id "
                                       "WHERE s.frame_id IN ({}) AND s.node_id IS NOT NULL AND n.retired_at_ms IS NULL "
                                       "GROUP BY s.node_id ORDER BY frames DESC, s.node_id ASC LIMIT ?1",
                                       knowledge::detail::id_list(frames))));
  // The frame ids are written into the statement text, so the limit is the only bound parameter.
  VESK_TRY(stmt.bind_all(knowledge::detail::sql_limit(limit)));
  VESK_TRY(stmt.each([&out](const vesk_sqlite::Statement& row) -> vesk_sqlite::Result<void> {
    // A row with a non-integer column fails the whole call, unlike node_frame_pairs, which skips
    // such rows.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) {
      return std::unexpected(knowledge::detail::unreadable_row("nodes_on_frames"));
    }
    // Rows arrive in the query's order, so `out` keeps the most-frames-first ranking.
    out.emplace_back(NodeId{row.column_int64(0)}, row.column_int64(1));
    return {};
  }));
  return out;
}

// Returns each distinct (node, frame) sighting pair on the given frames, in no guaranteed order.
// There is no join with nodes, so retired nodes are included.
Result<std::vector<std::pair<NodeId, FrameId>>> KnowledgeReads::node_frame_pairs(std::span<const FrameId> frames) {
  std::vector<std::pair<NodeId, FrameId>> out;
  if (frames.empty()) return out;
  // One bound JSON array however many frames: the statement text stays the same and cached.
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT DISTINCT node_id, frame_id FROM sightings "
      "WHERE frame_id IN (SELECT value FROM json_each(?1)) AND node_id IS NOT NULL"));
  VESK_TRY(stmt.bind_all(knowledge::detail::id_json(frames)));
  VESK_TRY(stmt.each([&out](const vesk_sqlite::Statement& row) {
    // An unreadable row is dropped silently and shortens the result instead of failing it.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) return;
    out.emplace_back(NodeId{row.column_int64(0)}, FrameId{row.column_int64(1)});
  }));
  return out;
}

}  // namespace vesk_store::detail
