#include "migrate/rungs_apply.h"

#include <fmt/format.h>

namespace vesk_store::migrate::detail {

error::Result<void> apply_rung(vesk_base::sqlite::Connection& conn, const Rung& rung, bool set_version) {
  auto tx = conn.transaction(vesk_base::sqlite::Begin::deferred);
  if (!tx) return std::unexpected(Error(std::move(tx.error())));

  if (auto r = conn.exec(rung.sql); !r) {
    (void)tx->rollback();
    return std::unexpected(Error(error::Migration{rung.version - 1, rung.version, std::move(r.error())}));
  }
  if (set_version) {
    if (auto r = conn.exec(fmt::format("PRAGMA user_version = {}", rung.version)); !r) {
      (void)tx->rollback();
      return std::unexpected(Error(std::move(r.error())));
    }
  }
  if (auto r = tx->commit(); !r) return std::unexpected(Error(std::move(r.error())));
  return {};
}

}  // namespace vesk_store::migrate::detail
