// SQLite's error log as log facade events; SQLCipher's file log off.
#include "log/sqlite_log.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

#include "vesk_base/log.h"

namespace vesk_daemon {
namespace {

using vesk_base::log::Level;

void on_sqlite_log(void*, int code, const char* message) {
  const int primary = code & 0xff;
  // A changed schema is retried by SQLite itself; it is no news.
  const Level level = primary == SQLITE_NOTICE ? Level::info : primary == SQLITE_SCHEMA ? Level::debug : Level::warn;
  vesk_base::log::emit(level, "sqlite", {{"code", std::to_string(code)}, {"text", message ? message : ""}});
}

// The setting is process-wide; any connection can change it.
bool switch_sqlcipher_log_off() {
  sqlite3* db = nullptr;
  const bool opened = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  const bool off = opened && sqlite3_exec(db, "PRAGMA cipher_log = off", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return off;
}

}  // namespace

void route_sqlite_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sqlite3_config(SQLITE_CONFIG_LOG, on_sqlite_log, nullptr) != SQLITE_OK)
      vesk_base::log::warn("sqlite log not routed: a connection was opened before the daemon's log was set up");
    if (!switch_sqlcipher_log_off()) vesk_base::log::warn("sqlcipher log could not be switched off");
  });
}

}  // namespace vesk_daemon
