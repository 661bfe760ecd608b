// Opening and closing capture segments, and closing those a crash left open.

#include "vesk_base/try.h"
#include "vesk_store/archive/close_reason.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::int64_t> ArchiveWrites::open_segment(std::int64_t display_id, std::int64_t started_at_ms,
                                                 std::string_view rel_path) {
  auto& conn = connection();
  VESK_TRY(conn.execute("INSERT INTO segments (display_id, started_at_ms, rel_path) VALUES (?1, ?2, ?3)", display_id,
                        started_at_ms, rel_path));
  return conn.last_insert_rowid();
}

Result<void> ArchiveWrites::close_segment(std::int64_t segment_id, std::int64_t ended_at_ms,
                                          archive::CloseReason reason) {
  VESK_TRY(connection().execute(
      "UPDATE segments SET ended_at_ms = ?2, closed_reason = ?3 WHERE id = ?1 AND ended_at_ms IS NULL", segment_id,
      ended_at_ms, archive::close_reasons.text(reason)));
  return {};
}

Result<std::uint64_t> ArchiveWrites::close_stale_segments() {
  // A segment ends at its last frame. The end never goes before the start: a frame stamped earlier
  // than its segment (the wall clock stepped back) would otherwise fail this recovery at every
  // start-up.
  auto r = VESK_TRY(connection().execute(
      "UPDATE segments SET ended_at_ms = max(started_at_ms, coalesce("
      "(SELECT max(captured_at_ms) FROM frames WHERE frames.segment_id = segments.id), started_at_ms)), "
      "closed_reason = 'shutdown' WHERE ended_at_ms IS NULL"));
  return static_cast<std::uint64_t>(r);
}

}  // namespace vesk_store::detail
