// What is on the screens now, and the work lists of text-reading extractors.

#include <sqlite3.h>

#include <limits>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {
// Only frames from the last minute count as being on screen.
constexpr std::int64_t kScreenWindowMs = 60'000;
}

// For each display, the newest frame in [from_ms, now_ms] ranks 1, with ties on time going to the
// higher id; a display with no frame in the window gives no entry.
Result<std::vector<vesk_types::FrameId>> ArchiveReads::latest_screen_frames(std::int64_t now_ms) {
  // Clamps the window start so the subtraction cannot overflow: now_ms = INT64_MIN + 10 gives
  // from_ms = INT64_MIN.
  const std::int64_t from_ms = now_ms < std::numeric_limits<std::int64_t>::min() + kScreenWindowMs
                                   ? std::numeric_limits<std::int64_t>::min()
                                   : now_ms - kScreenWindowMs;
  // The system's own windows say nothing about what the user is looking at.
  auto ids = VESK_TRY(connection().query<std::int64_t>(
      "SELECT id FROM (SELECT id, row_number() OVER (PARTITION BY display_id "
      "ORDER BY captured_at_ms DESC, id DESC) AS rank FROM frames "
      "WHERE captured_at_ms BETWEEN ?1 AND ?2 "
      "AND coalesce(app_bundle_id, '') NOT IN ('com.qiv.daemon', 'com.vesk.app', 'com.qiv.app')) "
      "WHERE rank = 1 ORDER BY id",
      from_ms, now_ms));
  std::vector<vesk_types::FrameId> frames;
  frames.reserve(ids.size());
  for (std::int64_t id : ids) frames.push_back(vesk_types::FrameId{id});
  return frames;
}

// Lists frames that have at least one stored text line but no read recorded for this extractor,
// newest capture first, at most limit of them.
Result<std::vector<vesk_types::FrameId>> ArchiveReads::frames_unread_by(std::string_view extractor, std::size_t limit) {
  // Clamped so the bound stays positive as a signed value; in SQLite a negative LIMIT would mean
  // no limit.
  const auto bound = limit > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::numeric_limits<std::int64_t>::max()
                         : static_cast<std::int64_t>(limit);
  auto stmt = VESK_TRY(
      connection().prepared("SELECT f.id FROM frames f "
                            "WHERE EXISTS (SELECT 1 FROM frame_text t WHERE t.frame_id = f.id) "
                            "AND NOT EXISTS (SELECT 1 FROM frame_reads r WHERE r.frame_id = f.id AND r.extractor = ?1) "
                            "ORDER BY f.captured_at_ms DESC LIMIT ?2"));
  VESK_TRY(stmt.bind_all(extractor, bound));
  std::vector<vesk_types::FrameId> frames;
  VESK_TRY(stmt.each([&frames](const vesk_sqlite::Statement& row) {
    // A row whose id is not an integer cannot name a frame; it is skipped.
    if (row.column_type(0) != SQLITE_INTEGER) return;
    frames.push_back(vesk_types::FrameId{row.column_int64(0)});
  }));
  return frames;
}

// Records each frame as read by extractor; a frame already recorded keeps its first read_at_ms, so
// repeated calls are harmless. Empty input returns before any transaction opens.
Result<void> ArchiveWrites::mark_frames_read(std::span<const vesk_types::FrameId> frames, std::string_view extractor,
                                             std::int64_t read_at_ms) {
  if (frames.empty()) return {};
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());
  auto stmt =
      VESK_TRY(conn.prepared("INSERT INTO frame_reads (frame_id, extractor, read_at_ms) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT(frame_id, extractor) DO NOTHING"));
  for (const vesk_types::FrameId frame : frames) {
    VESK_TRY(stmt.execute(frame.value, extractor, read_at_ms));
  }
  VESK_TRY(tx.commit());
  return {};
}

}  // namespace vesk_store::detail
