// The frames of a time window in capture order, for cutting work sessions.

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/archive/frame_trigger.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Returns the frames captured at or after since_ms, oldest first; frames with the same timestamp
// are ordered by id, so the order is the same on every call.
Result<std::vector<archive::FrameTrigger>> ArchiveReads::frame_triggers_since(std::int64_t since_ms) {
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT id, captured_at_ms, trigger_kind, segment_id FROM frames WHERE captured_at_ms >= ?1 "
      "ORDER BY captured_at_ms ASC, id ASC"));
  VESK_TRY(stmt.bind_all(since_ms));
  std::vector<archive::FrameTrigger> frames;
  VESK_TRY(stmt.each([&frames](const vesk_sqlite::Statement& row) {
    // A row with any column of an unexpected type, such as a NULL segment_id, is dropped instead
    // of failing the read.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER ||
        row.column_type(2) != SQLITE_TEXT || row.column_type(3) != SQLITE_INTEGER) {
      return;
    }
    frames.push_back(archive::FrameTrigger{vesk_types::FrameId{row.column_int64(0)}, row.column_int64(1),
                                           row.column_text(2), row.column_int64(3)});
  }));
  return frames;
}

}  // namespace vesk_store::detail
