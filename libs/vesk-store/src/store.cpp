#include "vesk_store/store.h"

#include "vesk_store/conn.h"
#include "vesk_store/data_dir.h"
#include "vesk_store/migrate.h"

namespace vesk_store {

namespace {

std::filesystem::path frames_dir_of(const std::filesystem::path& db) {
  std::filesystem::path parent = db.parent_path();
  if (parent.empty()) parent = ".";
  return parent / "frames.noindex";
}

}  // namespace

Store::Store(std::filesystem::path path, vesk_base::sqlite::Connection conn)
    : path_(std::move(path)), frames_dir_(frames_dir_of(path_)), conn_(std::move(conn)) {}

Result<std::filesystem::path> Store::default_path() {
  auto dir = app_data_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *dir / "user.db";
}

Result<Store> Store::open(const std::filesystem::path& path, const key::SqlKey& key, std::int64_t now_ms) {
  auto conn = conn::open_writer(path, key);
  if (!conn) return std::unexpected(std::move(conn.error()));
  // A failed ladder leaves no Store; the connection closes with this scope.
  if (auto r = migrate::migrate(*conn, now_ms); !r) return std::unexpected(std::move(r.error()));
  return Store(path, std::move(*conn));
}

Result<Store> Store::open_serving(const std::filesystem::path& path, const key::SqlKey& key) {
  auto conn = conn::open_serving_reader(path, key);
  if (!conn) return std::unexpected(std::move(conn.error()));
  return Store(path, std::move(*conn));
}

Result<Store> Store::open_readonly(const std::filesystem::path& path, const key::SqlKey& key) {
  auto conn = conn::open_reader(path, key);
  if (!conn) return std::unexpected(std::move(conn.error()));
  return Store(path, std::move(*conn));
}

Result<Store> Store::open_default(const key::SqlKey& key, std::int64_t now_ms) {
  auto path = default_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return open(*path, key, now_ms);
}

Result<Store> Store::open_serving_default(const key::SqlKey& key) {
  auto path = default_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return open_serving(*path, key);
}

Result<Store> Store::open_readonly_default(const key::SqlKey& key) {
  auto path = default_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return open_readonly(*path, key);
}

}  // namespace vesk_store
