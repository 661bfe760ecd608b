// Filing a frame with its segment's counts and the pixel-byte counter.

#include "vesk_base/try.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Files the frame and updates its segment's counts and the store's pixel-byte counter in one
// transaction, so all three change together or none of them does.
Result<vesk_types::FrameId> ArchiveWrites::insert_frame(const archive::NewFrame& frame) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  // The frame goes one past the highest offset in its segment, so offsets 0 to 4 give 5; in an
  // empty segment max is NULL and coalesce gives 0.
  auto offset = VESK_TRY(conn.one<std::int64_t>(
      "SELECT coalesce(max(offset_index) + 1, 0) FROM frames WHERE segment_id = ?1", frame.segment_id));

  const auto& image = frame.image;
  // A frame without pixels adds 0 bytes to both counters below.
  const std::int64_t bytes = image ? image->bytes : 0;
  std::optional<std::string_view> rel_path;
  std::optional<std::string_view> format;
  std::optional<std::int64_t> stored_bytes;
  if (image) {
    rel_path = image->rel_path;
    format = archive::image_formats.text(image->format);
    stored_bytes = image->bytes;
  }
  // Without pixels the stored size repeats the source size (the columns are NOT NULL).
  const std::int64_t width = image ? image->width_px : frame.src_width_px;
  const std::int64_t height = image ? image->height_px : frame.src_height_px;

  VESK_TRY(conn.execute(
      "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, app_name, "
      "window_title, document_url, trigger_kind, rel_path, image_format, bytes, width_px, height_px, src_width_px, "
      "src_height_px, phash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
      frame.segment_id, offset.value_or(0), frame.captured_at_ms, frame.display_id, frame.app_bundle_id, frame.app_name,
      frame.window_title, frame.document_url, frame.trigger_kind.text(), rel_path, format, stored_bytes, width, height,
      frame.src_width_px, frame.src_height_px, frame.phash));
  // Read straight after the insert; the updates that follow insert no rows.
  const vesk_types::FrameId id{conn.last_insert_rowid()};

  VESK_TRY(conn.execute(
      "UPDATE segments SET frame_count = frame_count + 1, bytes_on_disk = bytes_on_disk + ?2 WHERE id = ?1",
      frame.segment_id, bytes));
  // The counter row must already exist: an UPDATE that matches no key changes nothing and does not
  // fail.
  VESK_TRY(conn.execute("UPDATE store_counters SET value = value + ?1 WHERE key = 'pixel_bytes_on_disk'", bytes));

  VESK_TRY(tx.commit());
  return id;
}

}  // namespace vesk_store::detail
