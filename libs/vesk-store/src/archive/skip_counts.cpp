#include <sqlite3.h>

#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<void> ArchiveWrites::bump_skip(archive::SkipReason reason, std::string_view day) {
  auto r = connection().execute(
      "INSERT INTO capture_skip_counts (reason, day_utc, count) VALUES (?1, ?2, 1) "
      "ON CONFLICT(reason, day_utc) DO UPDATE SET count = count + 1",
      archive::skip_reasons.text(reason), day);
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

Result<std::vector<archive::SkipCount>> ArchiveReads::skips_on(std::string_view day) {
  auto stmt =
      connection().prepared("SELECT reason, count FROM capture_skip_counts WHERE day_utc = ?1 ORDER BY count DESC");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  if (auto b = stmt->bind_all(day); !b) return std::unexpected(std::move(b.error()));
  std::vector<archive::SkipCount> counts;
  auto r = stmt->each([&counts](const vesk_base::sqlite::Statement& row) {
    if (row.column_type(0) != SQLITE_TEXT || row.column_type(1) != SQLITE_INTEGER) return;  // unreadable: skipped
    counts.push_back(archive::SkipCount{row.column_text(0), row.column_int64(1)});
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return counts;
}

}  // namespace vesk_store::detail
