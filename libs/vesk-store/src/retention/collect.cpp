// The retention and budget passes, which remove the oldest pixels.

#include <sqlite3.h>

#include <tuple>
#include <vector>

#include "counter.h"
#include "passes.h"
#include "vesk_base/try.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/redact/reason.h"
#include "vesk_store/store.h"

namespace vesk_store::retention_detail {

Result<redact::RedactOutcome> redact_all(Store& store, std::span<const vesk_types::FrameId> frames,
                                         redact::RedactionReason reason, std::int64_t now_ms) {
  redact::RedactOutcome totals;
  for (const auto frame : frames) {
    auto one = VESK_TRY(store.redact(frame, false, reason, now_ms));
    totals.add_pixels(one);
  }
  return totals;
}

}  // namespace vesk_store::retention_detail

namespace vesk_store::detail {

Result<redact::RedactOutcome> RetentionWrites::gc_retention(std::int64_t cutoff_ms, std::int64_t now_ms) {
  auto& conn = connection();
  // The whole list is read before anything changes; unreadable rows are skipped.
  auto stmt =
      VESK_TRY(conn.prepared("SELECT id FROM frames INDEXED BY idx_frames_live_pixels "
                             "WHERE rel_path IS NOT NULL AND captured_at_ms < ?1 ORDER BY captured_at_ms, id"));
  VESK_TRY(stmt.bind_all(cutoff_ms));
  std::vector<vesk_types::FrameId> frames;
  VESK_TRY(stmt.each([&frames](const vesk_sqlite::Statement& row) {
    if (row.column_type(0) == SQLITE_INTEGER) frames.push_back(vesk_types::FrameId{row.column_int64(0)});
  }));
  return retention_detail::redact_all(self(), frames, redact::RedactionReason::retention, now_ms);
}

Result<redact::RedactOutcome> RetentionWrites::gc_budget(std::int64_t budget_bytes, std::int64_t now_ms) {
  auto& conn = connection();
  auto counter = VESK_TRY(retention_detail::read_pixel_counter(conn));
  if (counter <= budget_bytes) return redact::RedactOutcome{};

  // Nine tenths, truncated, without the overflow that budget_bytes * 9 would risk near the top
  // of the range; equal to (budget_bytes * 9) / 10 wherever that is defined.
  const std::int64_t target = budget_bytes / 10 * 9 + budget_bytes % 10 * 9 / 10;
  std::int64_t remainder = counter;
  std::vector<vesk_types::FrameId> chosen;
  auto stmt =
      VESK_TRY(conn.prepared("SELECT id, bytes FROM frames INDEXED BY idx_frames_live_pixels "
                             "WHERE rel_path IS NOT NULL ORDER BY captured_at_ms, id"));
  VESK_TRY(stmt.bind_all());
  // Stops reading as soon as enough is chosen; the statement is reset when it goes back to the cache.
  VESK_TRY(stmt.each([&](const vesk_sqlite::Statement& row) {
    if (remainder <= target) return false;
    chosen.push_back(vesk_types::FrameId{row.column_int64(0)});
    if (!row.column_is_null(1)) remainder -= row.column_int64(1);
    return true;
  }));
  stmt.reset();
  return retention_detail::redact_all(self(), chosen, redact::RedactionReason::budget, now_ms);
}

}  // namespace vesk_store::detail
