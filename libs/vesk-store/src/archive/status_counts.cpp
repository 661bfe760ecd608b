// The counts the daemon's status report shows: displays, live nodes and the images due to expire.

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::int64_t> ArchiveReads::display_count() {
  auto count = VESK_TRY(connection().one<std::int64_t>("SELECT count(*) FROM displays"));
  return count.value_or(0);
}

// A node counts as live until its retired_at_ms is set.
Result<std::int64_t> ArchiveReads::live_node_count() {
  auto count = VESK_TRY(connection().one<std::int64_t>("SELECT count(*) FROM nodes WHERE retired_at_ms IS NULL"));
  return count.value_or(0);
}

// MIN over no rows is NULL, so a store with no stored images gives nullopt; value_or flattens the
// nested optional.
Result<std::optional<std::int64_t>> ArchiveReads::oldest_image_captured_at() {
  auto oldest = VESK_TRY(connection().one<std::optional<std::int64_t>>(
      "SELECT MIN(captured_at_ms) FROM frames WHERE rel_path IS NOT NULL"));
  return oldest.value_or(std::nullopt);
}

// Frames with a NULL rel_path hold no image and are not counted; a frame captured exactly at
// cutoff_ms is not before it.
Result<std::int64_t> ArchiveReads::image_frames_before(std::int64_t cutoff_ms) {
  auto count = VESK_TRY(connection().one<std::int64_t>(
      "SELECT COUNT(*) FROM frames WHERE rel_path IS NOT NULL AND captured_at_ms < ?1", cutoff_ms));
  return count.value_or(0);
}

Result<std::int64_t> ArchiveReads::image_bytes_before(std::int64_t cutoff_ms) {
  // COALESCE turns the NULL sum over no rows into 0.
  auto bytes = VESK_TRY(connection().one<std::int64_t>(
      "SELECT COALESCE(SUM(bytes), 0) FROM frames WHERE rel_path IS NOT NULL AND captured_at_ms < ?1", cutoff_ms));
  return bytes.value_or(0);
}

}  // namespace vesk_store::detail
