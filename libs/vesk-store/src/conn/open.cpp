#include <sqlite3.h>

#include "conn/private_dirs.h"
#include "vesk_store/conn.h"

namespace vesk_store::conn {

namespace {

// Each connection belongs to one thread at a time, so SQLite's own mutex is not needed.
constexpr int kWriterFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReaderFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

Result<void> apply(Connection& conn, std::initializer_list<const char*> pragmas) {
  for (const char* pragma : pragmas) {
    if (auto r = conn.exec(pragma); !r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

Result<Connection> open_writer(const std::filesystem::path& path, const key::SqlKey& key) {
  // The data directory also holds the unencrypted frame images: private from the start.
  if (auto r = detail::create_private_dirs(path.parent_path()); !r) return std::unexpected(r.error());

  auto conn = Connection::open(path.string(), kWriterFlags);
  if (!conn) return std::unexpected(conn.error());
  if (auto r = key_and_verify(*conn, key, path); !r) return std::unexpected(r.error());

  auto version = conn->one<std::string>("SELECT sqlite_version()");
  if (!version) return std::unexpected(version.error());
  if (auto r = check_version_floor(version->value_or("")); !r) return std::unexpected(r.error());

  if (auto r = common_pragmas(*conn); !r) return std::unexpected(r.error());
  if (auto r = apply(*conn, {
                                "PRAGMA journal_mode = WAL",
                                "PRAGMA synchronous = NORMAL",
                                "PRAGMA cache_size = -65536",
                                "PRAGMA wal_autocheckpoint = 1000",
                                "PRAGMA journal_size_limit = 67108864",
                            });
      !r) {
    return std::unexpected(r.error());
  }
  return std::move(*conn);
}

Result<Connection> open_reader(const std::filesystem::path& path, const key::SqlKey& key) {
  auto conn = Connection::open(path.string(), kReaderFlags);
  if (!conn) return std::unexpected(conn.error());
  if (auto r = key_and_verify(*conn, key, path); !r) return std::unexpected(r.error());
  if (auto r = common_pragmas(*conn); !r) return std::unexpected(r.error());
  if (auto r = apply(*conn, {"PRAGMA query_only = ON", "PRAGMA cache_size = -16384"}); !r) {
    return std::unexpected(r.error());
  }
  return std::move(*conn);
}

Result<Connection> open_serving_reader(const std::filesystem::path& path, const key::SqlKey& key) {
  auto conn = open_reader(path, key);
  if (!conn) return conn;
  if (auto r = conn->exec("PRAGMA cache_size = -65536"); !r) return std::unexpected(r.error());
  return conn;
}

}  // namespace vesk_store::conn
