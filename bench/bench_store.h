#pragma once
// A user store of a benchmark's own: a fresh temporary folder, a key from a fake keychain, and
// the store opened on it; all removed when the benchmark ends. Never touches the real keychain.

#include <errno.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vesk_base/sqlite/connection.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/key.h"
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

struct BenchStore {
  vesk_testing::TempDir dir;
  vesk_platform::keychain::FakeKeychain keychain;
  std::optional<vesk_store::key::SqlKey> key;
  std::optional<vesk_store::Store> store;

  // `name` tells the folder apart: it prefixes the temporary folder's name.
  BenchStore(std::string_view name, std::int64_t now_ms) : dir(fmt::format("vesk-{}", name)) {
    auto k = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    check(k.has_value(), "key");
    key.emplace(std::move(*k));
    auto opened = vesk_store::Store::open(dir / "user.db", *key, now_ms);
    check(opened.has_value(), "open");
    store.emplace(std::move(*opened));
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
  vesk_base::sqlite::Connection& db() { return vesk_store::testing::connection_of(*store); }

  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;
};

}  // namespace vesk_bench
