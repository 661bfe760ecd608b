// Opening the two kinds of handle: the writer runs the schema ladder, the readers never do.

#include "vesk_store/store.h"

#include "vesk_base/try.h"
#include "vesk_store/conn.h"
#include "vesk_store/data_dir.h"
#include "vesk_store/key.h"
#include "vesk_store/migrate.h"

namespace vesk_store {

namespace {

// The frame directory sits beside the database file; a bare name such as "user.db" has an empty
// parent, so it becomes "./frames.noindex".
std::filesystem::path frames_dir_of(const std::filesystem::path& db) {
  std::filesystem::path parent = db.parent_path();
  if (parent.empty()) parent = ".";
  return parent / "frames.noindex";
}

}  // namespace

// frames_dir_ is computed from path_ because `path` has already been moved from; members
// initialise in declaration order, so path_ must be declared before frames_dir_.
StoreReader::StoreReader(std::filesystem::path path, vesk_sqlite::Connection conn)
    : path_(std::move(path)), frames_dir_(frames_dir_of(path_)), conn_(std::move(conn)) {}

Store::Store(std::filesystem::path path, vesk_sqlite::Connection conn)
    : StoreReader(std::move(path), std::move(conn)) {}

// A deferred transaction is begun only when the connection is in autocommit; inside an open
// transaction an empty optional is returned and reads run in the enclosing one.
Result<std::optional<vesk_sqlite::Transaction>> StoreReader::read_snapshot() {
  if (!conn_.autocommit()) return std::optional<vesk_sqlite::Transaction>{};
  auto begun = conn_.transaction(vesk_sqlite::Begin::deferred);
  if (!begun) return std::unexpected(Error(std::move(begun.error())));
  return std::optional<vesk_sqlite::Transaction>(std::move(*begun));
}

// A failure to resolve the app data directory propagates instead of falling back to another
// location.
Result<std::filesystem::path> StoreReader::default_path() { return VESK_TRY(app_data_dir()) / "user.db"; }

// The writer connection is opened and migrated with now_ms before any Store exists.
Result<Store> Store::open(const std::filesystem::path& path, const key::SqlKey& key, std::int64_t now_ms) {
  auto conn = VESK_TRY(conn::open_writer(path, key));
  // A failed ladder leaves no Store; the connection closes with this scope.
  VESK_TRY(migrate::migrate(conn, now_ms));
  return Store(path, std::move(conn));
}

// Uses a serving reader connection; like open_readonly, it never runs migrations.
Result<StoreReader> StoreReader::open_serving(const std::filesystem::path& path, const key::SqlKey& key) {
  return StoreReader(path, VESK_TRY(conn::open_serving_reader(path, key)));
}

Result<StoreReader> StoreReader::open_readonly(const std::filesystem::path& path, const key::SqlKey& key) {
  return StoreReader(path, VESK_TRY(conn::open_reader(path, key)));
}

Result<Store> Store::open_default(const key::SqlKey& key, std::int64_t now_ms) {
  return open(VESK_TRY(default_path()), key, now_ms);
}

Result<StoreReader> StoreReader::open_serving_default(const key::SqlKey& key) {
  return open_serving(VESK_TRY(default_path()), key);
}

Result<StoreReader> StoreReader::open_readonly_default(const key::SqlKey& key) {
  return open_readonly(VESK_TRY(default_path()), key);
}

}  // namespace vesk_store
