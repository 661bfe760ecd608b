// Opening a file's schema: refuse a newer format, create what is missing, then upgrade.
#include <algorithm>
#include <limits>

#include "schema/rung.h"
#include "schema/tables.h"
#include "vesk_base/try.h"
#include "vesk_engine_store/experiment.h"
#include "vesk_engine_store/schema.h"

namespace vesk_engine_store::schema {

namespace {

using vesk_sqlite::Connection;
namespace tables = detail::tables;

std::string base_schema() {
  std::string batch =
      "CREATE TABLE IF NOT EXISTS engine_schema (version INTEGER NOT NULL);\n"
      "INSERT INTO engine_schema (version) SELECT 5 WHERE NOT EXISTS (SELECT 1 FROM engine_schema);\n";
  batch += tables::create_table("delivery_receipts", tables::RECEIPTS_V5, true);
  batch += tables::create_table("context_packages", tables::PACKAGES, true);
  batch += tables::create_table("context_package_items", tables::items_body(tables::ITEM_KINDS_V4), true);
  batch += tables::create_table("context_package_omissions", tables::OMISSIONS, true);
  batch += tables::create_table("context_package_deliveries", tables::DELIVERIES, true);
  batch += tables::create_table("context_package_delivery_transitions", tables::DELIVERY_TRANSITIONS, true);
  return batch;
}

// A file written by a newer build is left untouched: its tables may not be ours to create or change.
vesk_store::Result<void> refuse_newer(Connection& conn) {
  const bool has_version =
      VESK_TRY(conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'engine_schema'"));
  if (!has_version) return {};
  const std::int64_t found = VESK_TRY(version(conn));
  if (found <= SUPPORTED_VERSION) return {};
  auto shown = static_cast<std::uint32_t>(std::min<std::int64_t>(found, std::numeric_limits<std::uint32_t>::max()));
  return std::unexpected(vesk_store::error::FormatFromTheFuture{shown, static_cast<std::uint32_t>(SUPPORTED_VERSION)});
}

}  // namespace

vesk_store::Result<std::int64_t> version(Connection& conn) {
  auto v = VESK_TRY(conn.one<std::int64_t>("SELECT version FROM engine_schema LIMIT 1"));
  // The base schema always leaves one row; a table emptied by hand reads as the oldest format.
  return v.value_or(0);
}

vesk_store::Result<void> apply(Connection& conn) {
  VESK_TRY(refuse_newer(conn));
  VESK_TRY(conn.exec(base_schema()));
  for (const detail::Rung& rung : detail::store_rungs()) {
    if (VESK_TRY(version(conn)) >= rung.to) continue;
    VESK_TRY(detail::run_rung(conn, rung));
  }
  return experiment::migrate(conn);
}

}  // namespace vesk_engine_store::schema
