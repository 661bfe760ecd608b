// migrate: brings a store up the ladder, one transaction per rung.
#include <fmt/format.h>

#include <optional>

#include "migrate/rungs_apply.h"
#include "vesk_base/log.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {
namespace {

// The digest the store recorded, or the text that stands for none.
std::string recorded_digest(vesk_base::sqlite::Connection& conn, std::string_view when_absent) {
  auto value = conn.one<std::string>("SELECT value FROM schema_meta WHERE key = 'ladder_digest'");
  if (!value || !*value) return std::string(when_absent);
  return **value;
}

}  // namespace

vesk_base::sqlite::Result<std::uint32_t> user_version(vesk_base::sqlite::Connection& conn) {
  auto value = conn.one<std::int64_t>("PRAGMA user_version");
  if (!value) return std::unexpected(std::move(value.error()));
  // The pragma always gives a row; it is a signed 32-bit field that only this ladder writes.
  return static_cast<std::uint32_t>(value->value_or(0));
}

error::Result<void> migrate(vesk_base::sqlite::Connection& conn, std::int64_t now_ms) {
  auto found = user_version(conn);
  if (!found) return std::unexpected(Error(std::move(found.error())));
  const std::uint32_t from = *found;

  if (from > SUPPORTED_VERSION) {
    return std::unexpected(Error(error::FormatFromTheFuture{from, SUPPORTED_VERSION}));
  }

  if (from == SUPPORTED_VERSION) {
    std::string expected = ladder_digest();
    std::string recorded = recorded_digest(conn, DIGEST_NONE_FOUND);
    if (recorded == expected) return {};
    return std::unexpected(Error(error::LadderChanged{std::move(expected), std::move(recorded)}));
  }

  for (const Rung& rung : LADDER) {
    if (rung.version <= from) continue;
    if (auto r = detail::apply_rung(conn, rung, /*set_version=*/true); !r) return std::unexpected(std::move(r.error()));
    vesk_base::log::info("migration applied", {{"version", std::to_string(rung.version)}});
  }

  // A store that never completed its seed gets it now; a failed question counts as "no".
  auto seeded = conn.exists("SELECT 1 FROM schema_meta WHERE key = 'created_at_ms'");
  if (!seeded || !*seeded) {
    if (auto r = seed(conn, now_ms); !r) return r;
  }

  if (auto r = conn.execute(
          "INSERT INTO schema_meta (key, value) VALUES ('ladder_digest', ?1) "
          "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
          ladder_digest());
      !r) {
    return std::unexpected(Error(std::move(r.error())));
  }

  auto now_at = user_version(conn);
  if (!now_at) return std::unexpected(Error(std::move(now_at.error())));
  vesk_base::log::info("schema ready", {{"from", std::to_string(from)}, {"to", std::to_string(*now_at)}});
  return {};
}

}  // namespace vesk_store::migrate
