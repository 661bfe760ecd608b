// Opening the three kinds of connection: writer, serving reader and read-only reader.

#include <sqlite3.h>

#include "conn/private_dirs.h"
#include "vesk_base/try.h"
#include "vesk_store/conn.h"

namespace vesk_store::conn {

namespace {

// Each connection belongs to one thread at a time, so SQLite's own mutex is not needed.
constexpr int kWriterFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReaderFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

Result<void> apply(Connection& conn, std::initializer_list<const char*> pragmas) {
  for (const char* pragma : pragmas) {
    VESK_TRY(conn.exec(pragma));
  }
  return {};
}

}  // namespace

Result<Connection> open_writer(const std::filesystem::path& path, const key::SqlKey& key) {
  // The data directory also holds the unencrypted frame images: private from the start.
  VESK_TRY(detail::create_private_dirs(path.parent_path()));

  auto conn = VESK_TRY(Connection::open(path.string(), kWriterFlags));
  VESK_TRY(key_and_verify(conn, key, path));

  auto version = VESK_TRY(conn.one<std::string>("SELECT sqlite_version()"));
  VESK_TRY(check_version_floor(version.value_or("")));

  VESK_TRY(common_pragmas(conn));
  VESK_TRY(apply(conn, {
                           "PRAGMA journal_mode = WAL",
                           "PRAGMA synchronous = NORMAL",
                           "PRAGMA cache_size = -65536",
                           "PRAGMA wal_autocheckpoint = 1000",
                           "PRAGMA journal_size_limit = 67108864",
                       }));
  return conn;
}

Result<Connection> open_reader(const std::filesystem::path& path, const key::SqlKey& key) {
  auto conn = VESK_TRY(Connection::open(path.string(), kReaderFlags));
  VESK_TRY(key_and_verify(conn, key, path));
  VESK_TRY(common_pragmas(conn));
  VESK_TRY(apply(conn, {"PRAGMA query_only = ON", "PRAGMA cache_size = -16384"}));
  return conn;
}

Result<Connection> open_serving_reader(const std::filesystem::path& path, const key::SqlKey& key) {
  auto conn = open_reader(path, key);
  if (!conn) return conn;
  VESK_TRY(conn->exec("PRAGMA cache_size = -65536"));
  return conn;
}

}  // namespace vesk_store::conn
