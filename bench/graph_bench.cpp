// The memory graph on a large graph: 100,000 nodes with 1,000,000 sightings on 100,000 frames
// carrying 1,000,000 recognised lines. Warming the ranking cache, the top lists, compiling the
// agent context, handing a compiled context out, search, and an entity's relations. The data is
// written with direct SQL in one transaction before the first benchmark runs; sightings lean towards
// a few nodes, as a user's main repositories and tasks do. The relations benchmark, registered
// last, adds its edges and merges when it first runs, so the figures before it never see them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "bench_graph_data.h"
#include "bench_store.h"
#include "bench_text.h"
#include "vesk_graph/inject/injection.h"
#include "vesk_graph/inject/tier.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_graph/search.h"
#include "vesk_graph/serve.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/store.h"

namespace {

using vesk_graph::Ranked;
using vesk_graph::RankingCache;
using vesk_graph::inject::Injection;
using vesk_types::NodeId;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr int kNodes = 100'000;
constexpr int kFrames = 100'000;
constexpr int kLinesPerFrame = 10;
constexpr int kSightingsPerFrame = 10;
constexpr int kVocabulary = 4'000;
constexpr int kApps = 20;
// Frames 30 s apart: the archive spans about 35 days up to now.
constexpr std::int64_t kFrameStepMs = 30'000;

using vesk_bench::die;
using vesk_bench::must;

struct World : vesk_bench::BenchStore {
  vesk_bench::Vocabulary vocab{kVocabulary};
  const std::vector<std::string>& words = vocab.words;
  std::mt19937_64 rng{42};
  RankingCache cache;
  vesk_store::blocklist::Blocklist blocklist;

  const std::string& word() { return vocab.word(); }

  World() : BenchStore("graph-bench", kNow) {
    build();
    // The built-in rules plus a blocked application that a twentieth of the frames show.
    must(store->seed_builtin_blocklist(kNow), "seed_builtin_blocklist");
    if (auto r = store->add_user_block("org.example.app7", kNow); !r) die("add_user_block", r.error().message());
    blocklist = must(store->load_blocklist(), "load_blocklist");
    cache = must(RankingCache::warm(*store), "warm");
  }
  void exec(std::string_view sql) {
    if (auto r = db().exec(sql); !r) die(sql, r.error().message);
  }

  void build() {
    const auto screen = open_display_segment(0, kNow);
    vesk_bench::write_graph_data(db(), vocab, rng, screen.display_id, screen.segment_id, kNow,
                                 {.nodes = kNodes,
                                  .frames = kFrames,
                                  .lines_per_frame = kLinesPerFrame,
                                  .sightings_per_frame = kSightingsPerFrame,
                                  .apps = kApps,
                                  .frame_step_ms = kFrameStepMs});
  }

  // The daemon's global candidates: top 200, then 4 each of decisions, open questions and tasks.
  std::vector<Ranked> candidates() const {
    std::vector<Ranked> out = cache.top(kNow, 200);
    std::unordered_set<NodeId> seen;
    for (const Ranked& r : out) seen.insert(r.node);
    for (const char* type : {"decision", "open_question", "task"}) {
      for (const Ranked& r : cache.top_of_type(kNow, type, 4)) {
        if (seen.insert(r.node).second) out.push_back(r);
      }
    }
    return out;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_Warm(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    auto cache = must(RankingCache::warm(*w.store), "warm");
    benchmark::DoNotOptimize(cache);
  }
  state.counters["entries"] = static_cast<double>(w.cache.size());
}
BENCHMARK(BM_Warm)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: the limit (500: the largest top list a client can ask for).
void BM_Top(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.cache.top(kNow, static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Top)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_TopOfType(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.cache.top_of_type(kNow, "task", 4));
}
BENCHMARK(BM_TopOfType)->Unit(benchmark::kMicrosecond);

void BM_Record(benchmark::State& state) {
  auto& w = world();
  std::uniform_int_distribution<std::int64_t> pick(1, kNodes);
  for (auto _ : state) w.cache.record(NodeId{pick(w.rng)}, "topic", kNow, w.cache.half_life("topic"));
}
BENCHMARK(BM_Record)->Unit(benchmark::kNanosecond);

// The top list of the control protocol: 2 x 250 ranked nodes through the serving filter.
void BM_ServeTop(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    auto served = must(vesk_graph::serve::apply(*w.store, w.blocklist, w.cache, w.cache.top(kNow, 500), kNow,
                                                vesk_graph::serve::kListLimit),
                       "apply");
    benchmark::DoNotOptimize(served);
  }
}
BENCHMARK(BM_ServeTop)->Unit(benchmark::kMillisecond);

// The whole global build as the daemon runs it: candidates from the cache, then the compiler.
void BM_CompileContext(benchmark::State& state) {
  auto& w = world();
  std::size_t tokens = 0;
  for (auto _ : state) {
    auto injection =
        must(Injection::build_scoped(*w.store, w.blocklist, w.cache, kNow, w.candidates(), {}, nullptr), "build");
    tokens = injection.tokens;
  }
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_CompileContext)->Unit(benchmark::kMillisecond);

// The first build after a warm: the cache reads each candidate's source tier once.
void BM_CompileContextAfterWarm(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    RankingCache cache = must(RankingCache::warm(*w.store), "warm");
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        must(Injection::build_scoped(*w.store, w.blocklist, cache, kNow, w.candidates(), {}, nullptr), "build"));
  }
}
BENCHMARK(BM_CompileContextAfterWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two parts of the build that read the most: the source tiers of the candidates (every
// sighting of each) and their serving filter (the newest 64 sightings of each).
void BM_CandidateTiers(benchmark::State& state) {
  auto& w = world();
  const auto candidates = w.candidates();
  for (auto _ : state) {
    for (const Ranked& r : candidates) benchmark::DoNotOptimize(must(vesk_graph::inject::top_tier(*w.store, r.node), "tier"));
  }
}
BENCHMARK(BM_CandidateTiers)->Unit(benchmark::kMillisecond);

void BM_CandidateFilter(benchmark::State& state) {
  auto& w = world();
  std::vector<NodeId> nodes;
  for (const Ranked& r : w.candidates()) nodes.push_back(r.node);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        must(vesk_graph::serve::filter_sources_many(*w.store, w.blocklist, nodes, vesk_graph::serve::kListLimit),
             "filter"));
  }
}
BENCHMARK(BM_CandidateFilter)->Unit(benchmark::kMillisecond);

// The filter's one store read: the newest sightings of each candidate with their provenance.
void BM_CandidateProvenance(benchmark::State& state) {
  auto& w = world();
  std::vector<NodeId> nodes;
  for (const Ranked& r : w.candidates()) nodes.push_back(r.node);
  for (auto _ : state) {
    benchmark::DoNotOptimize(must(w.store->node_source_provenance_many(nodes, vesk_graph::serve::kListLimit), "rows"));
  }
}
BENCHMARK(BM_CandidateProvenance)->Unit(benchmark::kMillisecond);

// Serving a compiled context: the copy the request handler takes under the context's lock.
void BM_ServeCompiledContext(benchmark::State& state) {
  auto& w = world();
  const Injection built =
      must(Injection::build_scoped(*w.store, w.blocklist, w.cache, kNow, w.candidates(), {}, nullptr), "build");
  for (auto _ : state) {
    Injection copy = built;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ServeCompiledContext)->Unit(benchmark::kMicrosecond);

// Search for 50 hits. Arg: the vocabulary rank of the word searched (0 common, 2000 rare).
void BM_Search(benchmark::State& state) {
  auto& w = world();
  const std::string& query = w.words[static_cast<std::size_t>(state.range(0))];
  std::size_t hits = 0;
  for (auto _ : state) {
    auto result =
        must(vesk_graph::search::run(*w.store, w.blocklist, w.cache, query, 50, kNow, vesk_graph::serve::kListLimit),
             "search");
    hits = result.hits.size();
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_Search)->Arg(0)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Relations on the graph: 100,000 random edges, node 1 with 3,000 more and node 2 with 300 more,
// zero to three sightings per edge; every fiftieth node merged into the next (every five hundredth
// into a chain of two), five nodes merged into node 1 and three into node 3, and one merge cycle.
void add_relations(World& w) {
  static constexpr const char* kRelations[] = {"depends_on", "part_of", "mentions", "owned_by", "other"};
  static constexpr const char* kExtractors[] = {"relations-1", "ax-structured-1"};
  w.exec("BEGIN");
  auto edge = w.db().prepare(
      "INSERT OR IGNORE INTO edges (src_node_id, dst_node_id, relation, created_at_ms) VALUES (?1, ?2, ?3, 0)");
  auto sighting = w.db().prepare(
      "INSERT INTO sightings (edge_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
      "VALUES (?1, ?2, ?3, 'ocr', ?4, ?5)");
  vesk_bench::check(edge && sighting, "prepare relations");
  std::uniform_int_distribution<std::int64_t> node(1, kNodes);
  std::uniform_int_distribution<std::int64_t> frame(1, kFrames);
  std::uint64_t keys = 0;
  auto add = [&](std::int64_t src, std::int64_t dst, std::size_t n) {
    if (src == dst) return;
    vesk_bench::check(edge->execute(src, dst, kRelations[n % 5]).has_value(), "insert edge");
    if (w.db().changes() == 0) return;
    const std::int64_t id = w.db().last_insert_rowid();
    for (std::size_t s = 0; s < n % 4; ++s) {
      const std::int64_t f = frame(w.rng);
      vesk_bench::check(sighting->execute(id, f, kNow - (kFrames - f) * kFrameStepMs, kExtractors[(n + s) % 2],
                                          fmt::format("{:016x}", ++keys))
                            .has_value(),
                        "insert edge sighting");
    }
  };
  for (std::size_t i = 0; i < 3'000; ++i) {
    const std::int64_t other = static_cast<std::int64_t>(i) * 31 + 2;
    i % 2 == 0 ? add(1, other, i) : add(other, 1, i);
  }
  for (std::size_t i = 0; i < 300; ++i) add(2, static_cast<std::int64_t>(i) * 17 + 3, i);
  for (std::size_t i = 0; i < 100'000; ++i) add(node(w.rng), node(w.rng), i);
  w.exec("UPDATE nodes SET retired_into_id = id + 1, retired_at_ms = 1 WHERE id % 50 = 7 OR id % 500 = 6");
  w.exec("UPDATE nodes SET retired_into_id = 1, retired_at_ms = 1 WHERE id BETWEEN 60000 AND 60004");
  w.exec("UPDATE nodes SET retired_into_id = 3, retired_at_ms = 1 WHERE id BETWEEN 70000 AND 70002");
  w.exec("UPDATE nodes SET retired_into_id = 80001, retired_at_ms = 1 WHERE id = 80000");
  w.exec("UPDATE nodes SET retired_into_id = 80000, retired_at_ms = 1 WHERE id = 80001");
  w.exec("COMMIT");
}

// The relations of one entity as its page asks for them (the 40 best evidenced and the total).
// Arg: the node: 1 (3,000 relations and five merged into it), 2 (300), 3 (a few, three merged
// into it), 50,000 (a few).
//
// Figures on a shared 8-core machine at a load of 13 to 23, ms of CPU per call, nodes 1 / 2 / 3 /
// 50,000: with the walks joined to one another (SQLite built temporary indexes each call) 87.0 /
// 15.5 / 8.71 / 1.47; with each walk carrying its edge and the root's evidence counted for the
// rows returned only, 17.7 / 1.74 / 1.49 / 0.70.
void BM_Relations(benchmark::State& state) {
  auto& w = world();
  static const bool added = (add_relations(w), true);
  (void)added;
  std::size_t listed = 0;
  std::uint64_t total = 0;
  for (auto _ : state) {
    auto hood = must(w.store->neighbourhood(NodeId{state.range(0)}), "neighbourhood");
    listed = hood.first.size();
    total = hood.second;
  }
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["total"] = static_cast<double>(total);
}
BENCHMARK(BM_Relations)->Arg(1)->Arg(2)->Arg(3)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
