// How long the capture ran on a day: the union of the segments' intervals clipped to the day, so
// displays captured at the same time count once.

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {
constexpr std::int64_t kDayMs = 86'400'000;
}

Result<std::int64_t> ArchiveReads::active_ms_on_day(std::int64_t day_start_ms, std::int64_t now_ms) {
  const std::int64_t day_end_ms = day_start_ms > std::numeric_limits<std::int64_t>::max() - kDayMs
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : day_start_ms + kDayMs;
  auto stmt = VESK_TRY(
      connection().prepared("SELECT started_at_ms, coalesce(ended_at_ms, ?3) FROM segments "
                            "WHERE started_at_ms < ?2 AND coalesce(ended_at_ms, ?3) > ?1 ORDER BY started_at_ms"));
  VESK_TRY(stmt.bind_all(day_start_ms, day_end_ms, now_ms));

  std::int64_t total = 0;
  bool in_run = false;
  std::int64_t run_start = 0;
  std::int64_t run_end = 0;
  VESK_TRY(stmt.each([&](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_INTEGER) return;  // skipped
    const std::int64_t start = std::max(row.column_int64(0), day_start_ms);
    const std::int64_t end = std::min(row.column_int64(1), day_end_ms);
    if (start >= end) return;
    if (in_run && start <= run_end) {
      run_end = std::max(run_end, end);
      return;
    }
    if (in_run) total += run_end - run_start;
    in_run = true;
    run_start = start;
    run_end = end;
  }));
  if (in_run) total += run_end - run_start;
  return total;
}

}  // namespace vesk_store::detail
