// migrate: brings a store up the ladder, one transaction per rung. The last rung commits together
// with the seed of a new store and the digest, so that a store is either fully at the supported
// version or still below it, and the next open finishes the climb.
#include <cassert>

#include "migrate/recorded_digest.h"
#include "migrate/rungs_apply.h"
#include "migrate/seed_rows.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {
namespace {

// The last rung, the seed a new store still lacks, and the digest, in one transaction.
error::Result<void> apply_last_rung(vesk_sqlite::Connection& conn, const Rung& rung, std::int64_t now_ms) {
  auto tx = VESK_TRY(conn.transaction());
  VESK_TRY(detail::run_rung(conn, rung, /*set_version=*/true));
  // A store that never completed its seed gets it now; a failed question counts as "no".
  auto seeded = conn.exists("SELECT 1 FROM schema_meta WHERE key = 'created_at_ms'");
  if (!seeded || !*seeded) VESK_TRY(detail::write_seed_rows(conn, now_ms));
  VESK_TRY(detail::record_digest(conn));
  VESK_TRY(tx.commit());
  return {};
}

}  // namespace

vesk_sqlite::Result<std::uint32_t> user_version(vesk_sqlite::Connection& conn) {
  const auto value = VESK_TRY(conn.one<std::int64_t>("PRAGMA user_version"));
  // The pragma always gives a row; it is a signed 32-bit field that only this ladder writes.
  return static_cast<std::uint32_t>(value.value_or(0));
}

error::Result<void> migrate(vesk_sqlite::Connection& conn, std::int64_t now_ms) {
  const std::uint32_t from = VESK_TRY(user_version(conn));

  if (from > SUPPORTED_VERSION) {
    return std::unexpected(Error(error::FormatFromTheFuture{from, SUPPORTED_VERSION}));
  }

  if (from == SUPPORTED_VERSION) {
    std::string expected = ladder_digest();
    std::string recorded = detail::recorded_digest(conn, DIGEST_NONE_FOUND);
    if (recorded == expected) return {};
    return std::unexpected(Error(error::LadderChanged{std::move(expected), std::move(recorded)}));
  }

  assert(LADDER.back().version == SUPPORTED_VERSION);
  for (const Rung& rung : LADDER) {
    if (rung.version <= from) continue;
    if (&rung == &LADDER.back()) {
      VESK_TRY(apply_last_rung(conn, rung, now_ms));
    } else {
      VESK_TRY(detail::apply_rung(conn, rung, /*set_version=*/true));
    }
    vesk_base::log::info("migration applied", {{"version", std::to_string(rung.version)}});
  }

  const std::uint32_t now_at = VESK_TRY(user_version(conn));
  vesk_base::log::info("schema ready", {{"from", std::to_string(from)}, {"to", std::to_string(now_at)}});
  return {};
}

}  // namespace vesk_store::migrate
