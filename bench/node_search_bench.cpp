// The two store reads behind `search` and `status` on a memory of 20,000 nodes: the node search
// for words from common to rare, and the archive's growth counts. Same shape as the daemon's
// large memory (ten lines and ten sightings a frame), a fifth of its size.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "bench_graph_data.h"
#include "bench_store.h"
#include "bench_text.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"

namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

struct World : vesk_bench::BenchStore {
  vesk_bench::Vocabulary vocab{4'000};

  World() : BenchStore("node-search-bench", kNow) {
    const auto screen = open_display_segment(0, kNow);
    std::mt19937_64 rng(42);
    vesk_bench::write_graph_data(db(), vocab, rng, screen.display_id, screen.segment_id, kNow,
                                 {.nodes = 20'000, .frames = 20'000});
  }
};

World& world() {
  static World w;
  return w;
}

// The graph's limit (4 x 50 requested). Arg: the vocabulary rank of the word searched; rank 0 is
// on about a tenth of the lines, 2000 on about a thousandth.
void BM_SearchNodeIds(benchmark::State& state) {
  auto& w = world();
  const std::string& query = w.vocab.words[static_cast<std::size_t>(state.range(0))];
  std::size_t found = 0;
  for (auto _ : state) {
    auto hits = vesk_bench::must(w.store->search_node_ids(query, 200), "search_node_ids");
    found = hits.label_ids.size() + hits.text_hits.size();
  }
  state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchNodeIds)->Arg(0)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_GrowthCounts(benchmark::State& state) {
  auto& w = world();
  std::int64_t texts = 0;
  for (auto _ : state) {
    texts = vesk_bench::must(w.store->growth_counts(), "growth_counts").distinct_texts;
  }
  state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_GrowthCounts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
