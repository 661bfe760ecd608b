// The subjects on a frame that a lifecycle statement read from it can be anchored to.

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/interjections/frame_subject.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::vector<knowledge::FrameSubject>> InterjectionsReads::anchor_subjects_on_frame(vesk_types::FrameId frame) {
  // `seen` counts the node's own sightings everywhere, not those of nodes merged into it.
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT n.id, n.node_type, (SELECT COUNT(DISTINCT s.dedup_key) FROM sightings AS s WHERE s.node_id = n.id) "
      "AS seen FROM nodes AS n "
      "WHERE n.id IN (SELECT node_id FROM sightings WHERE frame_id = ?1 AND node_id IS NOT NULL) "
      "AND n.retired_at_ms IS NULL AND n.node_type IN ('issue', 'file', 'repo', 'project') "
      "ORDER BY seen DESC, n.id ASC"));
  VESK_TRY(stmt.bind_all(frame.value));
  std::vector<knowledge::FrameSubject> subjects;
  VESK_TRY(stmt.each([&subjects](const vesk_sqlite::Statement& row) -> vesk_sqlite::Result<void> {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT ||
        row.column_type(2) != SQLITE_INTEGER) {
      constexpr int kMismatch = 20;  // SQLITE_MISMATCH
      return std::unexpected(vesk_sqlite::Error{kMismatch, kMismatch, "unreadable row in nodes"});
    }
    subjects.push_back(knowledge::FrameSubject{vesk_types::NodeId{row.column_int64(0)}, row.column_text(1),
                                               row.column_int64(2)});
    return {};
  }));
  return subjects;
}

}  // namespace vesk_store::detail
