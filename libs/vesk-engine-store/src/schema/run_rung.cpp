// Running one upgrade of the file.
#include "schema/rung.h"
#include "vesk_base/log.h"
#include "vesk_base/try.h"

namespace vesk_engine_store::detail {

// If the batch or the version update fails, the return comes before the commit. The version
// therefore never moves without the batch, and the log line is written only after a commit.
vesk_store::Result<void> run_rung(vesk_sqlite::Connection& conn, const Rung& rung) {
  auto tx = VESK_TRY(conn.transaction());
  VESK_TRY(conn.exec(rung.batch));
  VESK_TRY(conn.execute("UPDATE engine_schema SET version = ?1", rung.to));
  VESK_TRY(tx.commit());
  vesk_base::log::info("delivery database migration applied", {{"version", std::to_string(rung.to)}});
  return {};
}

}  // namespace vesk_engine_store::detail
