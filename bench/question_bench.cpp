// Preparing a question's screen text over a store of 1,000,000 recognised lines: the screen now,
// a search over the last 24 hours, a working-on question over the same window, a search over the
// whole archive, and a comparison of the screen with the day before. The lines are written with
// direct SQL in one transaction before the first benchmark runs; a twentieth of the frames show an
// application the privacy rules block.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "bench_store.h"
#include "bench_text.h"
#include "vesk_graph/question/prepare.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/store.h"

namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr int kFrames = 100'000;
constexpr int kLinesPerFrame = 10;
constexpr int kVocabulary = 4'000;
constexpr int kApps = 20;
// Frames 30 s apart: the archive spans about 35 days up to now.
constexpr std::int64_t kFrameStepMs = 30'000;

using vesk_bench::die;
using vesk_bench::must;

struct World : vesk_bench::BenchStore {
  vesk_bench::Vocabulary vocab{kVocabulary};
  vesk_store::blocklist::Blocklist blocklist;
  std::string question;

  World() : BenchStore("question-bench", kNow) {
    // Hand-off words among the common ones, so that a working-on question finds text to rank.
    const char* handoff[] = {"implemented", "fixed", "completed", "objective", "decision", "changed"};
    for (std::size_t i = 0; i < std::size(handoff); ++i) vocab.words[40 + i * 7] = handoff[i];
    question = fmt::format("why did {} break {}", vocab.words[120], vocab.words[260]);
    build();
    if (auto r = store->add_user_block("org.example.app7", kNow); !r) die("add_user_block", r.error().message());
    blocklist = must(store->load_blocklist(), "load_blocklist");
  }

  void exec(std::string_view sql) {
    if (auto r = db().exec(sql); !r) die(sql, r.error().message);
  }

  void build() {
    auto& conn = db();
    const auto screen = open_display_segment(0, kNow);
    exec("BEGIN");
    auto stmt = conn.prepare(
        "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, app_name, "
        "window_title, trigger_kind, width_px, height_px, src_width_px, src_height_px) "
        "VALUES (?1, ?4, ?1, ?2, ?5, ?3, 'App', 'window', 'periodic_floor', 10, 10, 10, 10)");
    if (!stmt) die("prepare frames", stmt.error().message);
    for (int i = 1; i <= kFrames; ++i) {
      if (auto r = stmt->execute(i, kNow - (kFrames - i) * kFrameStepMs, fmt::format("org.example.app{}", i % kApps),
                                 screen.segment_id, screen.display_id);
          !r) {
        die("insert frame", r.error().message);
      }
    }
    vesk_bench::insert_frame_lines(conn, vocab, kFrames, kLinesPerFrame);
    exec("COMMIT");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
};

World& world() {
  static World w;
  return w;
}

void report(benchmark::State& state, const vesk_graph::ask::Prepared& p) {
  state.counters["snippets"] = static_cast<double>(p.snippets.size());
  state.counters["withheld"] = static_cast<double>(p.withheld);
}

void BM_CurrentScreen(benchmark::State& state) {
  World& w = world();
  vesk_graph::ask::Prepared p;
  for (auto _ : state) p = must(vesk_graph::ask::prepare_current_screen(*w.store, w.blocklist, kNow), "screen");
  report(state, p);
}
BENCHMARK(BM_CurrentScreen)->Unit(benchmark::kMicrosecond);

void BM_Since24Hours(benchmark::State& state) {
  World& w = world();
  vesk_graph::ask::Prepared p;
  for (auto _ : state)
    p = must(vesk_graph::ask::prepare_since(*w.store, w.blocklist, w.question, kNow, kNow - 24 * 3'600'000), "since");
  report(state, p);
}
BENCHMARK(BM_Since24Hours)->Unit(benchmark::kMillisecond);

void BM_WorkingOn24Hours(benchmark::State& state) {
  World& w = world();
  vesk_graph::ask::Prepared p;
  for (auto _ : state)
    p = must(vesk_graph::ask::prepare_since(*w.store, w.blocklist, "What was I working on?", kNow,
                                            kNow - 24 * 3'600'000),
             "working on");
  report(state, p);
}
BENCHMARK(BM_WorkingOn24Hours)->Unit(benchmark::kMillisecond);

void BM_SearchWholeArchive(benchmark::State& state) {
  World& w = world();
  vesk_graph::ask::Prepared p;
  for (auto _ : state)
    p = must(vesk_graph::ask::prepare_since(*w.store, w.blocklist, w.question, std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min()),
             "search");
  report(state, p);
}
BENCHMARK(BM_SearchWholeArchive)->Unit(benchmark::kMillisecond);

void BM_Comparison24Hours(benchmark::State& state) {
  World& w = world();
  std::optional<vesk_graph::ask::Prepared> p;
  for (auto _ : state) p = must(vesk_graph::ask::prepare_comparison(*w.store, w.blocklist, w.question, kNow, 24), "cmp");
  if (p) report(state, *p);
}
BENCHMARK(BM_Comparison24Hours)->Unit(benchmark::kMillisecond);

}  // namespace
