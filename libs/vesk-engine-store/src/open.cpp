#include "vesk_engine_store/engine_store.h"
#include "vesk_engine_store/schema.h"
#include "vesk_store/conn.h"
#include "vesk_store/data_dir.h"

namespace vesk_engine_store {

EngineStore::EngineStore(std::filesystem::path path, vesk_base::sqlite::Connection conn)
    : path_(std::move(path)), conn_(std::move(conn)) {}

Result<std::filesystem::path> EngineStore::default_path() {
  auto dir = vesk_store::app_data_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return (*dir / "user.db").replace_filename("engine.db");
}

Result<EngineStore> EngineStore::open(const std::filesystem::path& path, const vesk_store::key::SqlKey& key) {
  auto conn = vesk_store::conn::open_writer(path, key);
  if (!conn) return std::unexpected(std::move(conn.error()));
  // On failure no handle exists; the connection closes with this scope.
  if (auto r = schema::apply(*conn); !r) return std::unexpected(std::move(r.error()));
  return EngineStore(path, std::move(*conn));
}

Result<EngineStore> EngineStore::open_default(const vesk_store::key::SqlKey& key) {
  auto path = default_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return open(*path, key);
}

}  // namespace vesk_engine_store
