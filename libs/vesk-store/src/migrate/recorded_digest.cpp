// The ladder digest in schema_meta: read back and recorded.
#include "migrate/recorded_digest.h"

#include "vesk_base/try.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate::detail {

std::string recorded_digest(vesk_sqlite::Connection& conn, std::string_view when_absent) {
  auto value = conn.one<std::string>("SELECT value FROM schema_meta WHERE key = 'ladder_digest'");
  // A failed query and a missing row both yield when_absent, so callers cannot tell them apart.
  // migrate passes DIGEST_NONE_FOUND; rebaseline passes "none".
  if (!value || !*value) return std::string(when_absent);
  return **value;
}

vesk_sqlite::Result<void> record_digest(vesk_sqlite::Connection& conn) {
  // The upsert lets rebaseline replace a digest recorded by an earlier ladder.
  VESK_TRY(conn.execute(
      "INSERT INTO schema_meta (key, value) VALUES ('ladder_digest', ?1) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
      ladder_digest()));
  return {};
}

}  // namespace vesk_store::migrate::detail
