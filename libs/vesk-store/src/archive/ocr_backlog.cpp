// How many frames were stored but never read, by what went wrong: the health report's backlog.

#include "vesk_base/try.h"
#include "vesk_store/archive/ocr_state.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::int64_t> ArchiveReads::frames_in_ocr_state(archive::OcrState state) {
  const auto count = VESK_TRY(
      connection().one<std::int64_t>("SELECT COUNT(*) FROM frames WHERE ocr_state = ?1", archive::ocr_states.text(state)));
  return count.value_or(0);
}

Result<std::int64_t> ArchiveReads::frames_pending_ocr_before(std::int64_t before_ms) {
  const auto count = VESK_TRY(connection().one<std::int64_t>(
      "SELECT COUNT(*) FROM frames\nWHERE ocr_state = 'pending' AND captured_at_ms < ?1", before_ms));
  return count.value_or(0);
}

}  // namespace vesk_store::detail
