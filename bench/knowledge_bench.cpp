// The knowledge store on a realistic size: finding-or-creating a node and recording its sighting
// on a graph of 100,000 nodes, and the node and snippet searches over 1,000,000 recognised lines.
// The data is written with direct SQL in one transaction before the first benchmark runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_store.h"
#include "bench_text.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"
#include "vesk_types/types.h"

namespace {

using vesk_store::knowledge::NewNode;
using vesk_types::FrameId;
using vesk_types::NodeId;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr int kNodes = 100'000;
constexpr int kFileNodes = 40'000;
constexpr int kFrames = 100'000;
constexpr int kLines = 1'000'000;
constexpr int kLinesPerFrame = kLines / kFrames;
constexpr int kSightingsPerFrame = 2;
constexpr int kVocabulary = 4'000;
constexpr std::int64_t kFrameStepMs = 1'000;

void die(std::string_view what, const std::string& message) {
  fmt::print(stderr, "{}: {}\n", what, message);
  std::abort();
}

struct World : vesk_bench::BenchStore {
  vesk_bench::Vocabulary vocab{kVocabulary};
  const std::vector<std::string>& words = vocab.words;
  std::vector<NewNode> nodes;
  std::mt19937_64 rng{42};

  const std::string& word() { return vocab.word(); }

  World() : BenchStore("knowledge-bench", kNow) { build(); }
  void exec(std::string_view sql) {
    if (auto r = db().exec(sql); !r) die(sql, r.error().message);
  }

  void build() {
    auto& conn = db();
    exec("BEGIN");
    exec("INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
         "VALUES (1, 'display-1', 1920, 1080, 0, 0)");
    exec("INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1')");

    static constexpr const char* kExt[] = {"cpp", "h", "md", "rs", "py", "txt"};
    static constexpr const char* kTypes[] = {"topic", "person", "repo", "url", "task"};
    {
      auto stmt = conn.prepare(
          "INSERT INTO nodes (node_type, label, created_at_ms) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
      if (!stmt) die("prepare nodes", stmt.error().message);
      for (int i = 0; i < kNodes; ++i) {
        NewNode n;
        if (i < kFileNodes) {
          n.node_type = "file";
          n.label = fmt::format("repo{}/src/{}_{}.{}", i % 97, word(), i, kExt[i % 6]);
        } else {
          n.node_type = kTypes[i % 5];
          n.label = fmt::format("{} {} {}", word(), word(), i);
        }
        if (auto r = stmt->execute(n.node_type, n.label, kNow); !r) die("insert node", r.error().message);
        nodes.push_back(std::move(n));
      }
    }
    {
      auto stmt = conn.prepare(
          "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, app_name, "
          "window_title, trigger_kind, width_px, height_px, src_width_px, src_height_px) "
          "VALUES (?1, 1, ?1, ?2, 1, 'org.example.editor', 'Editor', ?3, 'periodic_floor', 10, 10, 10, 10)");
      if (!stmt) die("prepare frames", stmt.error().message);
      for (int i = 1; i <= kFrames; ++i) {
        if (auto r = stmt->execute(i, kNow + i * kFrameStepMs, fmt::format("window {}", word())); !r) {
          die("insert frame", r.error().message);
        }
      }
    }
    vesk_bench::insert_frame_lines(conn, vocab, kFrames, kLinesPerFrame);
    {
      auto stmt = conn.prepare(
          "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
          "VALUES (?1, ?2, ?3, 'ocr', 'bench-1', ?4)");
      if (!stmt) die("prepare sightings", stmt.error().message);
      std::uniform_int_distribution<int> pick(1, kNodes);
      for (int i = 1; i <= kFrames; ++i) {
        for (int s = 0; s < kSightingsPerFrame; ++s) {
          if (auto r = stmt->execute(pick(rng), i, kNow + i * kFrameStepMs, fmt::format("{:016x}", i * 4 + s)); !r) {
            die("insert sighting", r.error().message);
          }
        }
      }
    }
    exec("COMMIT");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
};

World& world() {
  static World w;
  return w;
}

vesk_types::Sighting sighting_of(NodeId node, std::int64_t frame, std::uint64_t n) {
  return vesk_types::Sighting{vesk_types::SightingTarget::node(node),
                              vesk_types::SightingAnchor::frame(FrameId{frame}),
                              kNow + frame * kFrameStepMs,
                              vesk_types::SourceKind::ocr,
                              "bench-1",
                              1.0,
                              vesk_types::DedupKey::from_stored(fmt::format("b{:015x}", n))};
}

// The everyday case: an entity already known, seen again. Arg: operations per transaction (1:
// each statement commits on its own, as when the caller holds no transaction).
void BM_UpsertExistingAndSight(benchmark::State& state) {
  auto& w = world();
  std::uniform_int_distribution<std::size_t> pick(0, w.nodes.size() - 1);
  std::uniform_int_distribution<std::int64_t> frame(1, kFrames);
  const std::int64_t batch = state.range(0);
  static std::uint64_t n = 0;
  for (auto _ : state) {
    if (batch > 1) w.exec("BEGIN");
    for (std::int64_t i = 0; i < batch; ++i) {
      auto id = w.store->upsert_node(w.nodes[pick(w.rng)], kNow);
      if (!id) die("upsert", id.error().message());
      auto s = w.store->record_sighting(sighting_of(*id, frame(w.rng), ++n));
      if (!s) die("sighting", s.error().message());
    }
    if (batch > 1) w.exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_UpsertExistingAndSight)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// A new file label: the suffix and OCR-variant rules scan the 40,000 live file nodes first.
void BM_UpsertNewFileAndSight(benchmark::State& state) {
  auto& w = world();
  std::uniform_int_distribution<std::int64_t> frame(1, kFrames);
  static std::uint64_t n = 0;
  for (auto _ : state) {
    NewNode node{"file", fmt::format("fresh/{}/{}_{}.go", w.word(), w.word(), ++n), std::nullopt, std::nullopt,
                 vesk_store::knowledge::Ownership::personal, false};
    auto id = w.store->upsert_node(node, kNow);
    if (!id) die("upsert", id.error().message());
    auto s = w.store->record_sighting(sighting_of(*id, frame(w.rng), 1'000'000'000 + n));
    if (!s) die("sighting", s.error().message());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpsertNewFileAndSight)->Unit(benchmark::kMicrosecond);

// A new entity of another type: the exact lookup, the insert and its index entries.
void BM_UpsertNewTopicAndSight(benchmark::State& state) {
  auto& w = world();
  std::uniform_int_distribution<std::int64_t> frame(1, kFrames);
  static std::uint64_t n = 0;
  for (auto _ : state) {
    NewNode node{"topic", fmt::format("{} {} fresh {}", w.word(), w.word(), ++n), std::nullopt, std::nullopt,
                 vesk_store::knowledge::Ownership::personal, false};
    auto id = w.store->upsert_node(node, kNow);
    if (!id) die("upsert", id.error().message());
    auto s = w.store->record_sighting(sighting_of(*id, frame(w.rng), 2'000'000'000 + n));
    if (!s) die("sighting", s.error().message());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpsertNewTopicAndSight)->Unit(benchmark::kMicrosecond);

// Node search with the graph's limit (4 x 50 requested). Arg: the vocabulary rank of the word
// searched, which sets how many of the million lines contain it: rank 0 about 10%, 20 about 1.1%,
// 200 about 0.35%, 2000 about 0.1%.
void BM_SearchNodeIds(benchmark::State& state) {
  auto& w = world();
  const std::string& query = w.words[static_cast<std::size_t>(state.range(0))];
  std::size_t found = 0;
  for (auto _ : state) {
    auto hits = w.store->search_node_ids(query, 200);
    if (!hits) die("search_node_ids", hits.error().message());
    found = hits->label_ids.size() + hits->text_hits.size();
  }
  state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchNodeIds)->Arg(0)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// A three-word question, 20 snippets, over the whole archive or its last hour. Args: the window
// (0 whole, 1 last hour) and the vocabulary rank of the commonest word (20: the question matches
// about 1.6% of lines; 200: about 0.5%); the other two words are rarer.
void BM_SearchSnippets(benchmark::State& state) {
  auto& w = world();
  const auto rank = static_cast<std::size_t>(state.range(1));
  const std::string question =
      fmt::format("where did I see {} with {} and {}?", w.words[rank], w.words[rank * 10], w.words[rank * 10 + 1000]);
  const std::int64_t until = kNow + kFrames * kFrameStepMs;
  const std::int64_t since = state.range(0) == 0 ? kNow : until - 3'600'000;
  std::size_t found = 0;
  for (auto _ : state) {
    auto snippets = w.store->search_snippets_in_window(question, 20, since, until);
    if (!snippets) die("search_snippets_in_window", snippets.error().message());
    found = snippets->size();
  }
  state.counters["snippets"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchSnippets)->Args({0, 20})->Args({1, 20})->Args({0, 200})->Args({1, 200})->Unit(benchmark::kMillisecond);

// The cost of a one-word question by how common the word is, as p50 and p99 over 200 calls that
// cycle through ten words of similar rank. Args: the window (0 whole archive, 1 last hour) and the
// vocabulary rank of the first word (0: each word in about 10% of lines, 20: 1.1%, 200: 0.35%,
// 2000: 0.1%).
//
// Figures, p50 / p99 ms, whole archive | last hour, joining every match -> walking towards the
// newest: 10%: 60.1/234.6 | 37.5/193.7 -> 5.1/13.9 | 5.9/15.9; 1.1%: 37.1/81.5 | 24.4/55.7 ->
// 7.6/18.8 | 9.9/17.5; 0.35%: 19.7/49.4 | 18.2/27.1 -> 16.9/31.7 | 15.3/23.1; 0.1%: 10.6/24.2 |
// 7.7/16.0 -> 8.1/24.6 | 8.0/28.2.
void BM_SearchSnippetsByFrequency(benchmark::State& state) {
  auto& w = world();
  const auto rank = static_cast<std::size_t>(state.range(1));
  const std::int64_t until = kNow + kFrames * kFrameStepMs;
  const std::int64_t since = state.range(0) == 0 ? kNow : until - 3'600'000;
  std::vector<double> ms;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string& word = w.words[rank + n++ % 10];
    const auto started = std::chrono::steady_clock::now();
    auto snippets = w.store->search_snippets_in_window(word, 20, since, until);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!snippets) die("search_snippets_in_window", snippets.error().message());
    benchmark::DoNotOptimize(snippets);
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}
BENCHMARK(BM_SearchSnippetsByFrequency)
    ->ArgsProduct({{0, 1}, {0, 20, 200, 2000}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// A question in Chinese: its trigrams, none of which occur in the archive.
void BM_SearchSnippetsIdeographic(benchmark::State& state) {
  auto& w = world();
  const std::int64_t until = kNow + kFrames * kFrameStepMs;
  for (auto _ : state) {
    auto snippets = w.store->search_snippets_in_window("上周的项目进度报告在哪里", 20, kNow, until);
    if (!snippets) die("search_snippets_in_window", snippets.error().message());
    benchmark::DoNotOptimize(snippets);
  }
}
BENCHMARK(BM_SearchSnippetsIdeographic)->Unit(benchmark::kMillisecond);

}  // namespace
