// Garbage collection: image retention, the pixel budget and the write-ahead log.
#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/retention.h"

namespace vesk_daemon {

Result<void> Daemon::run_gc(std::int64_t now_ms) {
  const auto by_retention =
      VESK_TRY(store.gc_retention(now_ms - vesk_store::retention::retention_window_ms, now_ms));
  const auto by_budget = VESK_TRY(store.gc_budget(vesk_store::retention::default_budget_bytes, now_ms));
  if (by_retention.frames > 0 || by_budget.frames > 0) {
    status_line(fmt::format("gc: {} by retention, {} by budget, {} B freed", by_retention.frames, by_budget.frames,
                            by_retention.bytes_freed + by_budget.bytes_freed));
  }
  // Keeps the write-ahead log from growing while readers hold it; the store logs a failure itself
  // and the next collection tries again.
  (void)store.checkpoint();
  return {};
}

}  // namespace vesk_daemon
