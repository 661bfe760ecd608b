#include "schema/rung.h"
#include "fail.h"
#include "vesk_base/log.h"

namespace vesk_engine_store::detail {

vesk_store::Result<void> run_rung(vesk_base::sqlite::Connection& conn, const Rung& rung) {
  auto tx = conn.transaction();
  if (!tx) return fail(std::move(tx.error()));
  if (auto r = conn.exec(rung.batch); !r) return fail(std::move(r.error()));
  if (auto r = conn.execute("UPDATE engine_schema SET version = ?1", rung.to); !r) return fail(std::move(r.error()));
  if (auto r = tx->commit(); !r) return fail(std::move(r.error()));
  vesk_base::log::info("delivery database migration applied", {{"version", std::to_string(rung.to)}});
  return {};
}

}  // namespace vesk_engine_store::detail
