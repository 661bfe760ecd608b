// The graph's periodic passes on a large graph: cutting work sessions, co-occurrence clustering,
// writing project nodes, and both merge-proposal passes, at 10,000 and 100,000 nodes.
//
// Each size is its own data set, written with direct SQL in one transaction before its first
// benchmark: one frame per node, 30 s apart, in bursts of activity of 50 frames followed by 10
// periodic-floor frames (so a work session is about 25 minutes), a new capture segment every
// 1,000 frames, and 10 node sightings per frame. Work clumps as it does for a person: each burst
// belongs to one of the N / 50 projects, and 7 of its 10 sightings go to that project's 50 nodes,
// the rest to nodes across the graph, skewed towards a few. Every project has a coding-agent
// session in a directory of its own that mentions its nodes. A tenth of the nodes carry an alias,
// half of which are another node's label.
//
// Peak memory: the counter `peak_mb` is the high-water mark of the resident set during the
// measured pass over the resident set before it (the kernel's mark is reset first), so the data
// set's own memory is not counted. Run one size at a time (--benchmark_filter=/10000) to keep the
// other size's data set out of memory.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_store.h"
#include "vesk_graph/cluster/co_occurrence.h"
#include "vesk_graph/cluster/projects.h"
#include "vesk_graph/merge.h"
#include "vesk_graph/session.h"
#include "vesk_store/store.h"

namespace {

using vesk_bench::check;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kFrameStepMs = 30'000;
constexpr std::int64_t kWindowMs = 2'592'000'000;  // the daemon's 30 days
constexpr int kBurst = 50;
constexpr int kIdle = 10;
constexpr int kSegmentFrames = 1'000;
constexpr int kSightingsPerFrame = 10;
constexpr int kProjectNodes = 50;
constexpr const char* kModel = "bench-model";

// ---- resident memory, from /proc/self ----

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string_view(field).size(), nullptr, 10);
  }
  return 0;
}

// Hands freed memory back to the system, then resets the kernel's high-water mark to the
// resident set that is left; gives that set in kB. Without the first step a pass would reuse
// memory an earlier one freed, and its own peak would look smaller than it is.
long reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kb("VmRSS:");
}

double peak_mb_since(long baseline_kb) { return static_cast<double>(status_kb("VmHWM:") - baseline_kb) / 1024.0; }

using vesk_bench::must;

struct World : vesk_bench::BenchStore {
  int nodes;
  int dim = 0;  // the length of the vectors stored so far; 0 before any
  std::mt19937_64 rng{7};
  std::vector<vesk_graph::cluster::Cluster> clusters;

  explicit World(int n) : BenchStore(fmt::format("graph-passes-{}", n), kNow), nodes(n) {
    build();
    const auto sessions = must(vesk_graph::session::segment(*store, kNow - kWindowMs, 5), "segment");
    clusters = must(vesk_graph::cluster::co_occurrence(*store, sessions, 2), "co_occurrence");
  }

  void exec(std::string_view sql) { check(db().exec(sql).has_value(), "exec"); }
  int project_of_burst(std::int64_t burst) { return static_cast<int>((burst * 2654435761LL) % (nodes / kProjectNodes)); }

  void build() {
    auto& conn = db();
    const auto screen = open_display_segment(0, kNow);
    exec("BEGIN");
    static constexpr const char* kTypes[] = {"topic", "topic", "topic", "person", "file",
                                             "url",   "repo",  "task",  "decision", "open_question"};
    {
      auto stmt = conn.prepare("INSERT INTO nodes (id, node_type, label, created_at_ms) VALUES (?1, ?2, ?3, 0)");
      check(stmt.has_value(), "prepare nodes");
      for (int i = 1; i <= nodes; ++i) check(stmt->execute(i, kTypes[i % 10], fmt::format("node {}", i)).has_value(), "node");
      auto alias = conn.prepare(
          "INSERT INTO node_aliases (node_id, alias, alias_kind, created_at_ms) VALUES (?1, ?2, 'observed', 0)");
      check(alias.has_value(), "prepare aliases");
      // Every tenth node an alias: half another node's label (ten types apart: the same type).
      for (int i = 10; i <= nodes; i += 10) {
        const std::string text = i % 20 == 0 ? fmt::format("node {}", i - 10) : fmt::format("alias {}", i);
        check(alias->execute(i, text).has_value(), "alias");
      }
    }
    {
      // Segments after the first: one per 1,000 frames.
      std::vector<std::int64_t> segments{screen.segment_id};
      for (int s = 1; s <= nodes / kSegmentFrames; ++s) {
        segments.push_back(must(store->open_segment(screen.display_id, s, "bench"), "open_segment"));
      }
      auto frame = conn.prepare(
          "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, "
          "height_px, src_width_px, src_height_px) VALUES (?1, ?2, ?1, ?3, ?4, ?5, 10, 10, 10, 10)");
      auto sighting = conn.prepare(
          "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
          "VALUES (?1, ?2, ?3, 'ocr', 'bench-1', ?4)");
      check(frame && sighting, "prepare frames");
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      std::uniform_int_distribution<int> in_project(0, kProjectNodes - 1);
      std::uint64_t key = 0;
      for (int i = 1; i <= nodes; ++i) {
        const int at_cycle = (i - 1) % (kBurst + kIdle);
        const std::int64_t burst = (i - 1) / (kBurst + kIdle);
        const bool idle = at_cycle >= kBurst;
        // Inside a burst every fifth frame is a floor frame too.
        const char* trigger = idle || at_cycle % 5 == 4 ? "periodic_floor" : (at_cycle % 2 ? "ax_change" : "app_switch");
        const std::int64_t at = kNow - static_cast<std::int64_t>(nodes - i) * kFrameStepMs;
        check(frame->execute(i, segments[static_cast<std::size_t>((i - 1) / kSegmentFrames)], at, screen.display_id,
                             trigger)
                  .has_value(),
              "frame");
        const int project = project_of_burst(burst);
        for (int s = 0; s < kSightingsPerFrame; ++s) {
          std::int64_t node;
          if (s < 7) {
            node = project * kProjectNodes + in_project(rng) + 1;
          } else {
            const double u = unit(rng);
            node = static_cast<std::int64_t>(u * u * u * nodes) + 1;
          }
          check(sighting->execute(node, i, at, fmt::format("{:016x}", ++key)).has_value(), "sighting");
        }
      }
    }
    {
      // One agent session per project, in a directory of its own, mentioning five of its nodes.
      auto session = conn.prepare(
          "INSERT INTO agent_sessions (id, agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms) "
          "VALUES (?1, 'claude-code', ?2, '/t/s.jsonl', ?3, 0, 0)");
      auto message = conn.prepare(
          "INSERT INTO session_messages (id, session_id, seq, role, text, observed_at_ms) "
          "VALUES (?1, ?2, 0, 'user', 'x', 0)");
      auto mention = conn.prepare(
          "INSERT INTO sightings (node_id, session_message_id, observed_at_ms, source_kind, extractor, dedup_key) "
          "VALUES (?1, ?2, 0, 'agent_session', 'bench-1', ?3)");
      check(session && message && mention, "prepare agent sessions");
      for (int p = 0; p < nodes / kProjectNodes; ++p) {
        check(session->execute(p + 1, fmt::format("s{}", p), fmt::format("/home/u/src/project-{}", p)).has_value(), "session");
        check(message->execute(p + 1, p + 1).has_value(), "message");
        for (int k = 0; k < 5; ++k) {
          check(mention->execute(p * kProjectNodes + k * 10 + 1, p + 1, fmt::format("m{}-{}", p, k)).has_value(),
                "mention");
        }
      }
    }
    exec("COMMIT");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }

  // Label vectors of length `length` for every node, near the direction of the node's project, so
  // that some nodes of one project and type are alike. Replaces vectors of another length.
  void ensure_vectors(int length) {
    if (dim == length) return;
    exec("DELETE FROM node_embeddings; DELETE FROM embedding_models");
    check(store->register_embedding_model(kModel, "r1", length, "none", 0).has_value(), "model");
    exec("BEGIN");
    auto stmt = db().prepare(
        "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (?1, ?2, ?3, ?4, 0)");
    check(stmt.has_value(), "prepare vectors");
    std::normal_distribution<float> noise(0.0F, 1.0F);
    std::map<int, std::vector<float>> directions;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length) * 4);
    for (int i = 1; i <= nodes; ++i) {
      auto& direction = directions[(i - 1) / kProjectNodes];
      if (direction.empty()) {
        direction.resize(static_cast<std::size_t>(length));
        for (auto& x : direction) x = noise(rng);
      }
      // Half the nodes close to their project's direction (cosine about 0.94 between two of
      // them), the other half further off (about 0.8).
      const float spread = i % 2 == 0 ? 0.25F : 0.5F;
      for (int k = 0; k < length; ++k) {
        const float x = direction[static_cast<std::size_t>(k)] + spread * noise(rng);
        std::memcpy(bytes.data() + 4 * k, &x, 4);
      }
      check(stmt->execute(i, kModel, length, bytes).has_value(), "vector");
    }
    exec("COMMIT");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    dim = length;
  }
};

// One data set per size, made on first use. Each is a static of its own, constructed whole before
// it is registered for destruction, so it is closed before the crypto library's exit handlers,
// which opening its store registered, run.
World& world(int nodes) {
  if (nodes == 10'000) {
    static World small(10'000);
    return small;
  }
  check(nodes == 100'000, "a known size");
  static World large(100'000);
  return large;
}

// Reading the frames of 30 days and cutting them into sessions.
void BM_Sessions(benchmark::State& state) {
  auto& w = world(static_cast<int>(state.range(0)));
  std::size_t sessions = 0;
  const long baseline = reset_peak();
  for (auto _ : state) sessions = must(vesk_graph::session::segment(*w.store, kNow - kWindowMs, 5), "segment").size();
  state.counters["sessions"] = static_cast<double>(sessions);
  state.counters["peak_mb"] = peak_mb_since(baseline);
}
BENCHMARK(BM_Sessions)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sessions and co-occurrence clustering: the read side of the hourly pass.
void BM_Clustering(benchmark::State& state) {
  auto& w = world(static_cast<int>(state.range(0)));
  std::size_t clusters = 0;
  std::size_t largest = 0;
  const long baseline = reset_peak();
  for (auto _ : state) {
    const auto sessions = must(vesk_graph::session::segment(*w.store, kNow - kWindowMs, 5), "segment");
    const auto found = must(vesk_graph::cluster::co_occurrence(*w.store, sessions, 2), "co_occurrence");
    clusters = found.size();
    largest = found.empty() ? 0 : found.front().node_ids.size();
  }
  state.counters["clusters"] = static_cast<double>(clusters);
  state.counters["largest"] = static_cast<double>(largest);
  state.counters["peak_mb"] = peak_mb_since(baseline);
}
BENCHMARK(BM_Clustering)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writing the projects of the clusters: the writer's part of the hourly pass. The first run
// writes the project sightings, every later one finds them all refused.
void BM_WriteProjects(benchmark::State& state) {
  auto& w = world(static_cast<int>(state.range(0)));
  std::uint64_t written = 0;
  const long baseline = reset_peak();
  for (auto _ : state) {
    written = 0;
    for (const auto& p : must(vesk_graph::cluster::write_projects(*w.store, w.clusters, kNow), "write_projects")) {
      written += p.new_sightings;
    }
  }
  state.counters["new_sightings"] = static_cast<double>(written);
  state.counters["peak_mb"] = peak_mb_since(baseline);
}
BENCHMARK(BM_WriteProjects)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteProjects)->Name("BM_WriteProjectsAgain")->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AliasPass(benchmark::State& state) {
  auto& w = world(static_cast<int>(state.range(0)));
  std::size_t proposed = 0;
  const long baseline = reset_peak();
  for (auto _ : state) proposed = must(vesk_graph::merge::propose_from_aliases(*w.store, kNow), "aliases");
  state.counters["proposed"] = static_cast<double>(proposed);
  state.counters["peak_mb"] = peak_mb_since(baseline);
}
BENCHMARK(BM_AliasPass)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Finding the similar pairs on a reader (no writer needed), then recording them. Args: nodes,
// vector length (4096: the default embedding model's).
void BM_EmbeddingPairs(benchmark::State& state) {
  auto& w = world(static_cast<int>(state.range(0)));
  w.ensure_vectors(static_cast<int>(state.range(1)));
  std::size_t pairs = 0;
  const long baseline = reset_peak();
  for (auto _ : state) pairs = must(vesk_graph::merge::embedding_pairs(*w.store, kModel, 0.9F), "pairs").size();
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["peak_mb"] = peak_mb_since(baseline);
}
BENCHMARK(BM_EmbeddingPairs)
    ->Args({10'000, 4096})
    ->Args({100'000, 256})
    ->Args({100'000, 4096})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_EmbeddingPass(benchmark::State& state) {
  auto& w = world(static_cast<int>(state.range(0)));
  w.ensure_vectors(static_cast<int>(state.range(1)));
  std::size_t proposed = 0;
  const long baseline = reset_peak();
  for (auto _ : state) proposed = must(vesk_graph::merge::propose_from_embeddings(*w.store, kModel, kNow, 0.9F), "pass");
  state.counters["proposed"] = static_cast<double>(proposed);
  state.counters["peak_mb"] = peak_mb_since(baseline);
}
BENCHMARK(BM_EmbeddingPass)
    ->Args({10'000, 4096})
    ->Args({100'000, 256})
    ->Args({100'000, 4096})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
