// Start-up repairs: orphan images, the pixel-byte counter and segments left open.
#include "startup/repair.h"

#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/retention.h"

namespace vesk_daemon {

Result<void> repair_after_unclean_stop(vesk_store::Store& store) {
  const auto swept = VESK_TRY(store.sweep_orphan_files());
  const std::int64_t drift = VESK_TRY(store.reconcile_pixel_bytes());
  if (swept.files_removed != 0 || drift != 0) {
    status_line(fmt::format("recovered from an unclean shutdown: {} orphan file(s), {} B, counter drift {}",
                            swept.files_removed, swept.bytes_freed, drift));
  }
  const std::uint64_t closed = VESK_TRY(store.close_stale_segments());
  if (closed != 0) status_line(fmt::format("closed {} segment(s) left open by an earlier run", closed));
  return {};
}

}  // namespace vesk_daemon
