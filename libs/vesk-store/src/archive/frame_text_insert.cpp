// Filing a frame's recognised lines: credential-shaped lines are withheld, each distinct line is
// stored once and shared by every frame that shows it.

#include <sqlite3.h>

#include "blob_key.h"
#include "vesk_base/try.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/secrets.h"
#include "vesk_store/store.h"
#include "vesk_types/time.h"

namespace vesk_store::detail {

Result<std::size_t> ArchiveWrites::insert_frame_text(vesk_types::FrameId frame,
                                                     std::span<const archive::NewTextLine> lines,
                                                     std::string_view engine, std::int64_t now_ms) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  auto insert_blob =
      VESK_TRY(conn.prepared("INSERT INTO text_blob (hash, text) VALUES (?1, ?2) ON CONFLICT(hash) DO NOTHING"));
  auto find_blob = VESK_TRY(conn.prepared("SELECT id FROM text_blob WHERE hash = ?1 AND text = ?2"));
  auto insert_line = VESK_TRY(conn.prepared(
      "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, confidence, engine, created_at_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));

  // One scanner per call: a private-key block is followed across this frame's lines only.
  secrets::LineScanner scanner;
  std::size_t withheld = 0;
  std::int64_t index = 0;
  for (const archive::NewTextLine& line : lines) {
    const std::int64_t line_index = index++;
    if (scanner.is_secret(line.text)) {
      ++withheld;
      continue;
    }
    const archive::detail::BlobKey key = archive::detail::blob_key(line.text);
    const std::span<const std::uint8_t> key_bytes(key);
    VESK_TRY(insert_blob.execute(key_bytes, line.text));

    VESK_TRY(find_blob.bind_all(key_bytes, line.text));
    auto found = VESK_TRY(find_blob.step());
    if (found != vesk_base::sqlite::Step::row) {
      // Another text holds this key: storing the line would point it at the wrong words.
      return std::unexpected(vesk_base::sqlite::Error{
          SQLITE_CONSTRAINT, SQLITE_CONSTRAINT, "a different text already holds this line's blob key"});
    }
    const std::int64_t text_id = find_blob.column_int64(0);
    find_blob.reset();

    VESK_TRY(insert_line.execute(frame.value, line_index, text_id, line.x, line.y, line.w, line.h, line.confidence,
                                 engine, now_ms));
  }

  VESK_TRY(conn.execute("UPDATE frames SET ocr_state = 'done' WHERE id = ?1", frame.value));
  if (withheld > 0) {
    // Only the number of withheld lines is kept, per day: nothing that says what or where.
    VESK_TRY(
        conn.execute("INSERT INTO capture_skip_counts (reason, day_utc, count) VALUES ('secret_detected', ?1, ?2) "
                     "ON CONFLICT(reason, day_utc) DO UPDATE SET count = count + excluded.count",
                     vesk_types::time::day_utc(now_ms), static_cast<std::int64_t>(withheld)));
  }

  VESK_TRY(tx.commit());
  return withheld;
}

}  // namespace vesk_store::detail
