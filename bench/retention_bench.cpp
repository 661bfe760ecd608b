// The periodic collection over an archive of 100,000 frames with stored images, 150,000 bytes
// each, captured evenly over 60 days:
// - one retention pass with the 30-day cut-off (takes the older half, 50,000 frames);
// - one budget pass with the 5 GiB budget on the full archive (15 GB recorded, so it takes the
//   oldest frames until at most 9/10 of the budget remains: 67,788 frames).
// The rows are written by direct SQL in one transaction; no image files exist, which the file step
// counts as already removed, so the figures are the database work of the passes. Each iteration
// restores the rows first, outside the timing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "bench_store.h"
#include "vesk_store/redact/outcome.h"
#include "vesk_store/retention.h"
#include "vesk_store/store.h"

namespace {

using vesk_bench::check;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kFrames = 100'000;
constexpr std::int64_t kSpanMs = 2 * vesk_store::retention::retention_window_ms;
constexpr std::int64_t kStepMs = kSpanMs / kFrames;
constexpr std::int64_t kBytes = 150'000;

struct Archive : vesk_bench::BenchStore {
  std::int64_t segment_id = 0;

  Archive() : BenchStore("retention-bench", kNow) {
    const DisplaySegment opened = open_display_segment(kNow - kSpanMs, kNow);
    segment_id = opened.segment_id;

    const auto started = std::chrono::steady_clock::now();
    auto& conn = db();
    check(conn.exec("BEGIN").has_value(), "begin");
    check(conn.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?3 - 1) "
                       "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, "
                       "trigger_kind, rel_path, image_format, bytes, width_px, height_px, src_width_px, "
                       "src_height_px, ocr_state) "
                       "SELECT ?1, i, ?4 + i * ?5, ?2, 'com.example.app' || (i % 20), 'periodic_floor', "
                       "'bench/' || i || '.heic', 'heic', ?6, 1440, 900, 2880, 1800, 'done' FROM n",
                       segment_id, opened.display_id, kFrames, kNow - kSpanMs, kStepMs, kBytes)
              .has_value(),
          "frames");
    check(conn.exec("COMMIT; ANALYZE;").has_value(), "commit");
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fmt::print(stderr, "retention-bench: {} frames prepared in {:.1f} s\n", kFrames, took);
  }
  // Every frame has its image again, and the counters agree with the rows.
  void restore() {
    check(db().exec("BEGIN; UPDATE frames SET rel_path = 'bench/' || offset_index || '.heic', redacted_at_ms = NULL, "
                    "redaction_reason = NULL WHERE rel_path IS NULL; "
                    "UPDATE segments SET bytes_on_disk = (SELECT sum(bytes) FROM frames); "
                    "UPDATE store_counters SET value = (SELECT sum(bytes) FROM frames) "
                    "WHERE key = 'pixel_bytes_on_disk'; COMMIT;")
              .has_value(),
          "restore");
  }
};

Archive& archive() {
  static Archive a;
  return a;
}

void BM_RetentionPass(benchmark::State& state) {
  Archive& a = archive();
  std::uint64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.restore();
    state.ResumeTiming();
    auto out = a.store->gc_retention(kNow - vesk_store::retention::retention_window_ms, kNow);
    check(out.has_value(), "gc_retention");
    taken = out->frames;
  }
  state.counters["frames_redacted"] = static_cast<double>(taken);
  state.counters["us_per_frame"] =
      benchmark::Counter(static_cast<double>(taken) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RetentionPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BudgetPass(benchmark::State& state) {
  Archive& a = archive();
  std::uint64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    a.restore();
    state.ResumeTiming();
    auto out = a.store->gc_budget(vesk_store::retention::default_budget_bytes, kNow);
    check(out.has_value(), "gc_budget");
    taken = out->frames;
  }
  state.counters["frames_redacted"] = static_cast<double>(taken);
  state.counters["us_per_frame"] =
      benchmark::Counter(static_cast<double>(taken) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BudgetPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// A budget pass that finds the archive under its budget: one counter read.
void BM_BudgetPassUnderBudget(benchmark::State& state) {
  Archive& a = archive();
  a.restore();
  for (auto _ : state) {
    auto out = a.store->gc_budget(kFrames * kBytes, kNow);
    check(out.has_value() && out->frames == 0, "gc_budget under budget");
  }
}
BENCHMARK(BM_BudgetPassUnderBudget)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
