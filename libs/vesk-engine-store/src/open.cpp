// Opening the delivery database: where it lives, the connection and its schema.
#include "vesk_base/try.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_engine_store/schema.h"
#include "vesk_store/conn.h"
#include "vesk_store/data_dir.h"

namespace vesk_engine_store {

EngineStore::EngineStore(std::filesystem::path path, vesk_sqlite::Connection conn)
    : path_(std::move(path)), conn_(std::move(conn)) {}

Result<std::filesystem::path> EngineStore::default_path() {
  return VESK_TRY(vesk_store::app_data_dir()) / "engine.db";
}

Result<EngineStore> EngineStore::open(const std::filesystem::path& path, const vesk_store::key::SqlKey& key) {
  auto conn = VESK_TRY(vesk_store::conn::open_writer(path, key));
  // On failure no handle exists; the connection closes with this scope.
  VESK_TRY(schema::apply(conn));
  return EngineStore(path, std::move(conn));
}

Result<EngineStore> EngineStore::open_default(const vesk_store::key::SqlKey& key) {
  return open(VESK_TRY(default_path()), key);
}

}  // namespace vesk_engine_store
