// Filing frames' recognised lines: credential-shaped lines are withheld, each distinct line is
// stored once and shared by every frame that shows it.
//
// The kept lines of a call are first staged in a connection-local temporary table, then filed
// with one statement per table. Each statement that writes inside a transaction opens a statement
// savepoint, and the full-text index writes out its pending entries at every savepoint, so filing
// line by line wrote and merged one small index segment per line; filed together they make one
// segment per call.

#include <sqlite3.h>

#include <cassert>
#include <cstdint>
#include <vector>

#include "blob_key.h"
#include "vesk_base/try.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/secrets.h"
#include "vesk_store/store.h"
#include "vesk_types/time.h"

namespace vesk_store::detail {

namespace {

// Lives in the connection's in-memory temporary database: outside the store's schema, and gone
// with the connection. Empty between calls: each call empties it before it commits, and a call
// that fails rolls its rows back with the rest of its transaction.
constexpr std::string_view kCreateStaging =
    "CREATE TEMP TABLE IF NOT EXISTS frame_text_staging ("
    "seq INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL, line_index INTEGER NOT NULL, hash BLOB NOT NULL, "
    "text TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, w REAL NOT NULL, h REAL NOT NULL, confidence REAL) STRICT";

}  // namespace

Result<std::size_t> ArchiveWrites::insert_frame_text(vesk_types::FrameId frame,
                                                     std::span<const archive::NewTextLine> lines,
                                                     std::string_view engine, std::int64_t now_ms) {
  const archive::FrameLines one{frame, lines};
  auto withheld = VESK_TRY(insert_frames_text(std::span(&one, 1), engine, now_ms));
  return withheld.front();
}

Result<std::vector<std::size_t>> ArchiveWrites::insert_frames_text(std::span<const archive::FrameLines> frames,
                                                                   std::string_view engine, std::int64_t now_ms) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());
  VESK_TRY(conn.execute(kCreateStaging));
#ifndef NDEBUG
  const auto left_over = conn.one<std::int64_t>("SELECT count(*) FROM temp.frame_text_staging");
  assert(left_over && left_over->value_or(0) == 0);
#endif

  std::vector<std::size_t> withheld;
  withheld.reserve(frames.size());
  std::int64_t staged = 0;
  {
    auto stage = VESK_TRY(conn.prepared(
        "INSERT INTO temp.frame_text_staging (frame_id, line_index, hash, text, x, y, w, h, confidence) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    for (const archive::FrameLines& frame : frames) {
      // One scanner per frame: a private-key block is followed across one frame's lines only.
      secrets::LineScanner scanner;
      std::size_t frame_withheld = 0;
      std::int64_t line_index = 0;
      for (const archive::NewTextLine& line : frame.lines) {
        // Withheld lines keep their position: the stored indices show the gap.
        const std::int64_t index = line_index++;
        if (scanner.is_secret(line.text)) {
          ++frame_withheld;
          continue;
        }
        const archive::detail::BlobKey key = archive::detail::blob_key(line.text);
        VESK_TRY(stage.execute(frame.frame.value, index, std::span<const std::uint8_t>(key), line.text, line.x, line.y,
                               line.w, line.h, line.confidence));
        ++staged;
      }
      withheld.push_back(frame_withheld);
    }
  }

  if (staged > 0) {
    // New blobs take their ids in the order of the lines, as when filed one by one.
    VESK_TRY(conn.execute(
        "INSERT INTO text_blob (hash, text) SELECT hash, text FROM temp.frame_text_staging WHERE true ORDER BY seq "
        "ON CONFLICT(hash) DO NOTHING"));
    const std::int64_t filed = VESK_TRY(conn.execute(
        "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, confidence, engine, created_at_ms) "
        "SELECT s.frame_id, s.line_index, b.id, s.x, s.y, s.w, s.h, s.confidence, ?1, ?2 "
        "FROM temp.frame_text_staging AS s JOIN text_blob AS b ON b.hash = s.hash AND b.text = s.text ORDER BY s.seq",
        engine, now_ms));
    if (filed != staged) {
      // Another text holds a line's key: storing the line would point it at the wrong words.
      return std::unexpected(vesk_sqlite::Error{SQLITE_CONSTRAINT, SQLITE_CONSTRAINT,
                                                      "a different text already holds this line's blob key"});
    }
    VESK_TRY(conn.execute("DELETE FROM temp.frame_text_staging"));
  }

  std::int64_t withheld_total = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    VESK_TRY(conn.execute("UPDATE frames SET ocr_state = 'done' WHERE id = ?1", frames[i].frame.value));
    withheld_total += static_cast<std::int64_t>(withheld[i]);
  }
  if (withheld_total > 0) {
    // Only the number of withheld lines is kept, per day: nothing that says what or where.
    VESK_TRY(
        conn.execute("INSERT INTO capture_skip_counts (reason, day_utc, count) VALUES ('secret_detected', ?1, ?2) "
                     "ON CONFLICT(reason, day_utc) DO UPDATE SET count = count + excluded.count",
                     vesk_types::time::day_utc(now_ms), withheld_total));
  }

  VESK_TRY(tx.commit());
  return withheld;
}

}  // namespace vesk_store::detail
