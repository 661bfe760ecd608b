// The frames a node, or anything merged into it, was sighted on.

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::vector<vesk_types::FrameId>> RetentionReads::frames_of(vesk_types::NodeId node) {
  auto& conn = connection();
  // A merged-away node's evidence belongs to the node it was merged into, through any chain.
  auto stmt = VESK_TRY(conn.prepared(
      "WITH RECURSIVE kin(id) AS (SELECT ?1 UNION SELECT n.id FROM nodes n JOIN kin k ON n.retired_into_id = k.id) "
      "SELECT DISTINCT s.frame_id FROM sightings s WHERE s.node_id IN (SELECT id FROM kin) "
      "AND s.frame_id IS NOT NULL ORDER BY s.frame_id"));
  VESK_TRY(stmt.bind_all(node.value));
  std::vector<vesk_types::FrameId> frames;
  VESK_TRY(stmt.each([&frames](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) == SQLITE_INTEGER) frames.push_back(vesk_types::FrameId{row.column_int64(0)});
  }));
  return frames;
}

}  // namespace vesk_store::detail
