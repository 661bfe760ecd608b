#pragma once
// A user store of a benchmark's own: a fresh temporary folder, a key from a fake keychain, and
// the store opened on it; all removed when the benchmark ends. Never touches the real keychain.
// For comparisons the store can instead be an unkeyed database of the same SQLCipher build, which
// behaves as plain SQLite as long as no keyed store in the process has turned memory security on
// (it cannot be turned off again).

#include <errno.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <sqlite3.h>

#include "vesk_sqlite/connection.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_store/migrate.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_bench {

// Set-up steps either work or end the benchmark: a figure from a half-built data set is worthless.
inline void check(bool ok, const char* what) {
  if (!ok) {
    fmt::print(stderr, "{}: {} failed\n", program_invocation_short_name, what);
    std::abort();
  }
}

// A set-up step that failed, with the store's own words.
[[noreturn]] inline void die(std::string_view what, const std::string& message) {
  fmt::print(stderr, "{}: {}\n", what, message);
  std::abort();
}

// The value of a set-up step that must work.
template <class T>
T must(vesk_store::Result<T> r, std::string_view what) {
  if (!r) die(what, r.error().message());
  return std::move(*r);
}

enum class Cipher { on, off };

struct BenchStore {
  vesk_testing::TempDir dir;
  vesk_platform::keychain::FakeKeychain keychain;
  std::optional<vesk_store::key::SqlKey> key;
  std::optional<vesk_store::Store> store;

  // `name` tells the folder apart: it prefixes the temporary folder's name.
  BenchStore(std::string_view name, std::int64_t now_ms, Cipher cipher = Cipher::on)
      : dir(fmt::format("vesk-{}", name)) {
    if (cipher == Cipher::off) {
      open_unkeyed(now_ms);
      return;
    }
    auto k = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    check(k.has_value(), "key");
    key.emplace(std::move(*k));
    auto opened = vesk_store::Store::open(dir / "user.db", *key, now_ms);
    check(opened.has_value(), "open");
    store.emplace(std::move(*opened));
  }
  // The writer's settings without the key and the cipher settings, then the schema ladder.
  void open_unkeyed(std::int64_t now_ms) {
    const auto path = dir / "user.db";
    auto conn = vesk_sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    check(conn.has_value(), "open unkeyed");
    check(vesk_store::conn::common_pragmas(*conn).has_value(), "common pragmas");
    check(conn->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; "
                     "PRAGMA wal_autocheckpoint = 1000; PRAGMA journal_size_limit = 67108864")
              .has_value(),
          "writer pragmas");
    check(vesk_store::migrate::migrate(*conn, now_ms).has_value(), "ladder");
    store.emplace(vesk_store::testing::adopt_connection(path, std::move(*conn)));
  }

  struct DisplaySegment {
    std::int64_t display_id = 0;
    std::int64_t segment_id = 0;
  };
  // The benchmark's display (2880 x 1800) and a segment on it opened at `started_at_ms`.
  DisplaySegment open_display_segment(std::int64_t started_at_ms, std::int64_t now_ms) {
    auto display = store->upsert_display(
        vesk_store::archive::DisplayInfo{.display_uuid = "bench-display", .width_px = 2880, .height_px = 1800}, now_ms);
    check(display.has_value(), "upsert_display");
    auto segment = store->open_segment(*display, started_at_ms, "bench");
    check(segment.has_value(), "open_segment");
    return {.display_id = *display, .segment_id = *segment};
  }

  // The store's connection, for data sets written with plain SQL.
  vesk_sqlite::Connection& db() { return vesk_store::testing::connection_of(*store); }

  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;
};

}  // namespace vesk_bench
