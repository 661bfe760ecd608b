// The upgrade to version 7: the attention experiment tables.
#include "vesk_engine_store/experiment.h"

#include "schema/rung.h"
#include "schema/tables.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/schema.h"

namespace vesk_engine_store::experiment {

vesk_store::Result<void> migrate(vesk_sqlite::Connection& conn) {
  if (VESK_TRY(schema::version(conn)) >= 7) return {};
  namespace tables = detail::tables;
  // Plain creation: a table already named so means the file is not what version 6 promises.
  std::string batch = tables::create_table("attention_experiments", tables::EXPERIMENTS, false);
  batch += tables::create_table("attention_assignments", tables::ASSIGNMENTS, false);
  batch += tables::ASSIGNMENTS_INDEX;
  return detail::run_rung(conn, {7, std::move(batch)});
}

}  // namespace vesk_engine_store::experiment
