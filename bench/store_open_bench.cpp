// Opening the main database: creating a new one (keying plus the whole schema ladder), and
// opening an existing one as the writer and as the serving reader. With a raw key there is no
// key derivation, so each open should take milliseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/conn.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vesk_store::Store;
using vesk_store::key::SqlKey;

constexpr std::int64_t kNow = 1'700'000'000'000;

struct Fixture {
  vesk_testing::TempDir dir{"vesk-store-open-bench"};
  vesk_platform::keychain::FakeKeychain keychain;
  std::optional<SqlKey> key;

  Fixture() {
    auto k = SqlKey::fetch_or_create("vesk.store.user", keychain);
    if (!k) std::abort();
    key.emplace(std::move(*k));
  }

  fs::path existing() {
    auto path = dir / "existing.db";
    if (!fs::exists(path)) {
      auto store = Store::open(path, *key, kNow);
      if (!store) std::abort();
    }
    return path;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void remove_db(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
}

// A new file: open_writer, the 27 rungs, the seed and the digest.
void BM_CreateNewStore(benchmark::State& state) {
  auto& f = fixture();
  auto path = f.dir / "new.db";
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(path);
    state.ResumeTiming();
    auto store = Store::open(path, *f.key, kNow);
    if (!store) state.SkipWithError(store.error().message().c_str());
    benchmark::DoNotOptimize(store);
  }
  remove_db(path);
}
BENCHMARK(BM_CreateNewStore)->Unit(benchmark::kMillisecond);

// A new file keyed and configured, without the ladder.
void BM_OpenWriterNewFile(benchmark::State& state) {
  auto& f = fixture();
  auto path = f.dir / "bare.db";
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(path);
    state.ResumeTiming();
    auto conn = vesk_store::conn::open_writer(path, *f.key);
    if (!conn) state.SkipWithError(conn.error().message().c_str());
    benchmark::DoNotOptimize(conn);
  }
  remove_db(path);
}
BENCHMARK(BM_OpenWriterNewFile)->Unit(benchmark::kMillisecond);

// The daemon's start-up open: keying, the probe, the pragmas and the ladder's digest check.
void BM_OpenExistingWriter(benchmark::State& state) {
  auto& f = fixture();
  auto path = f.existing();
  for (auto _ : state) {
    auto store = Store::open(path, *f.key, kNow);
    if (!store) state.SkipWithError(store.error().message().c_str());
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(BM_OpenExistingWriter)->Unit(benchmark::kMillisecond);

void BM_OpenExistingServingReader(benchmark::State& state) {
  auto& f = fixture();
  auto path = f.existing();
  for (auto _ : state) {
    auto store = Store::open_serving(path, *f.key);
    if (!store) state.SkipWithError(store.error().message().c_str());
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(BM_OpenExistingServingReader)->Unit(benchmark::kMillisecond);

// The serving reader while the writer holds the file open, as in the running daemon.
void BM_OpenServingReaderBesideWriter(benchmark::State& state) {
  auto& f = fixture();
  auto path = f.existing();
  auto writer = Store::open(path, *f.key, kNow);
  if (!writer) {
    state.SkipWithError(writer.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto store = Store::open_serving(path, *f.key);
    if (!store) state.SkipWithError(store.error().message().c_str());
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(BM_OpenServingReaderBesideWriter)->Unit(benchmark::kMillisecond);

}  // namespace
