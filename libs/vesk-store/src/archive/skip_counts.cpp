// The daily counts of skipped captures per reason.

#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Adds one to this reason's count for the day, creating the row at 1 on first use; day is matched
// as text, so two spellings of one day make two rows.
Result<void> ArchiveWrites::bump_skip(archive::SkipReason reason, std::string_view day) {
  VESK_TRY(
      connection().execute("INSERT INTO capture_skip_counts (reason, day_utc, count) VALUES (?1, ?2, 1) "
                           "ON CONFLICT(reason, day_utc) DO UPDATE SET count = count + 1",
                           archive::skip_reasons.text(reason), day));
  return {};
}

// Returns the day's per-reason counts, largest first; a day with no skips gives an empty list.
Result<std::vector<archive::SkipCount>> ArchiveReads::skips_on(std::string_view day) {
  auto stmt = VESK_TRY(
      connection().prepared("SELECT reason, count FROM capture_skip_counts WHERE day_utc = ?1 ORDER BY count DESC"));
  VESK_TRY(stmt.bind_all(day));
  std::vector<archive::SkipCount> counts;
  VESK_TRY(stmt.each([&counts](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_TEXT || row.column_type(1) != SQLITE_INTEGER) return;  // unreadable: skipped
    counts.push_back(archive::SkipCount{row.column_text(0), row.column_int64(1)});
  }));
  return counts;
}

}  // namespace vesk_store::detail
