// The running total of stored image bytes, and setting it right from the frames.

#include <sqlite3.h>

#include <string>

#include "counter.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::retention_detail {

Result<std::int64_t> read_pixel_counter(vesk_sqlite::Connection& conn) {
  auto value = VESK_TRY(conn.one<std::int64_t>("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"));
  if (!value) {
    return std::unexpected(Error(vesk_sqlite::Error{SQLITE_NOTFOUND, SQLITE_NOTFOUND,
                                                          "query returned no rows: pixel_bytes_on_disk"}));
  }
  return *value;
}

}  // namespace vesk_store::retention_detail

namespace vesk_store::detail {

Result<std::int64_t> RetentionReads::pixel_bytes() { return retention_detail::read_pixel_counter(connection()); }

Result<std::int64_t> RetentionWrites::reconcile_pixel_bytes() {
  auto& conn = connection();
  auto truth =
      VESK_TRY(conn.one<std::int64_t>("SELECT coalesce(sum(bytes), 0) FROM frames WHERE rel_path IS NOT NULL"));
  const std::int64_t true_sum = truth.value_or(0);
  auto stored = VESK_TRY(retention_detail::read_pixel_counter(conn));
  if (stored == true_sum) return 0;

  vesk_base::log::warn(
      "pixel byte counter drifted; correcting",
      {{"target", "vesk_store::archive"}, {"stored", std::to_string(stored)}, {"truth", std::to_string(true_sum)}});
  VESK_TRY(conn.execute("UPDATE store_counters SET value = ?1 WHERE key = 'pixel_bytes_on_disk'", true_sum));
  return true_sum - stored;
}

}  // namespace vesk_store::detail
