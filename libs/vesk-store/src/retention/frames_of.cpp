#include <sqlite3.h>

#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::vector<vesk_types::FrameId>> RetentionReads::frames_of(vesk_types::NodeId node) {
  auto& conn = connection();
  // A merged-away node's evidence belongs to the node it was merged into, through any chain.
  auto stmt = conn.prepared(
      "WITH RECURSIVE kin(id) AS (SELECT ?1 UNION SELECT n.id FROM nodes n JOIN kin k ON n.retired_into_id = k.id) "
      "SELECT DISTINCT s.frame_id FROM sightings s WHERE s.node_id IN (SELECT id FROM kin) "
      "AND s.frame_id IS NOT NULL ORDER BY s.frame_id");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  if (auto b = stmt->bind_all(node.value); !b) return std::unexpected(std::move(b.error()));
  std::vector<vesk_types::FrameId> frames;
  auto walked = stmt->each([&frames](const vesk_base::sqlite::Statement& row) {
    if (row.column_type(0) == SQLITE_INTEGER) frames.push_back(vesk_types::FrameId{row.column_int64(0)});
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return frames;
}

}  // namespace vesk_store::detail
