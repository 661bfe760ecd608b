// Applying one rung of the ladder.
#include "migrate/rungs_apply.h"

#include <fmt/format.h>

#include "vesk_base/try.h"

namespace vesk_store::migrate::detail {

error::Result<void> run_rung(vesk_sqlite::Connection& conn, const Rung& rung, bool set_version) {
  if (auto r = conn.exec(rung.sql); !r) {
    return std::unexpected(Error(error::Migration{rung.version - 1, rung.version, std::move(r.error())}));
  }
  if (set_version) VESK_TRY(conn.exec(fmt::format("PRAGMA user_version = {}", rung.version)));
  return {};
}

error::Result<void> apply_rung(vesk_sqlite::Connection& conn, const Rung& rung, bool set_version) {
  // migrate's last rung uses run_rung directly instead, so that the seed and the digest can join
  // the same transaction.
  auto tx = VESK_TRY(conn.transaction());
  VESK_TRY(run_rung(conn, rung, set_version));
  VESK_TRY(tx.commit());
  return {};
}

}  // namespace vesk_store::migrate::detail
