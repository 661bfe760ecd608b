// The growth line: how fast the main database grows and how much of its text is shared.
#include <fmt/format.h>

#include <chrono>

#include "vesk_daemon/daemon.h"
#include "vesk_daemon/status_line.h"
#include "vesk_store/archive/capture_stats.h"

namespace vesk_daemon {

void Daemon::report_growth() {
  auto counts = store.growth_counts();
  if (!counts) return;
  auto size = store.db_bytes();
  if (!size) return;

  const double hours = std::chrono::duration<double>(clock.monotonic() - started).count() / 3600.0;
  const std::int64_t growth = *size - initial_db_bytes;
  const double rate = hours > 0.0 ? static_cast<double>(growth) / hours : 0.0;
  const double distinct_share = counts->text_rows > 0 ? static_cast<double>(counts->distinct_texts) /
                                                            static_cast<double>(counts->text_rows) * 100.0
                                                      : 100.0;
  status_line(fmt::format(
      "growth: db {} B (+{} B, {:.0f} B/h) \u00b7 frames {} \u00b7 text rows {} \u00b7 distinct {} ({:.1f}% distinct)",
      *size, growth, rate, counts->frames, counts->text_rows, counts->distinct_texts, distinct_share));
}

}  // namespace vesk_daemon
