// Forgetting an entity seen on 10,000 frames: each frame with an image file, 8 recognised lines
// (half shared window chrome) and sightings of 4 other nodes, drawn from a pool of 500 that are
// also seen on 2,000 frames that stay. Reported: the preview, and the Forget itself (one frame
// transaction and one file deletion per frame), each per whole entity.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "bench_store.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/store.h"

namespace {

namespace fs = std::filesystem;
using vesk_bench::check;
using vesk_types::NodeId;

constexpr std::int64_t kNow = 1'700'000'000'000;
// Both the preview and the Forget check their frame count against this number.
constexpr int kEntityFrames = 10'000;
// The 2,000 kept frames go round the pool by f % 500, so each pool node is also seen on 4 frames
// that stay.
constexpr int kKeptFrames = 2'000;
constexpr int kPoolNodes = 500;
constexpr int kOthersPerFrame = 4;
// Even-numbered lines are "chrome N", the same text on every frame; odd-numbered lines are unique.
constexpr int kLinesPerFrame = 8;
constexpr int kImageBytes = 2'000;

// One store serves both benchmarks. round gives each seeded entity its own label, and next_offset
// gives every frame, across rounds, its own offset and capture time.
struct Fixture : vesk_bench::BenchStore {
  std::int64_t next_offset = 0;
  int round = 0;

  // Display 1 and segment 1 are the rows every frame points to; seg-1 is created under frames_dir
  // so the image writes that follow succeed.
  Fixture() : BenchStore("forget-bench", kNow) {
    check(db().exec("INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
                    "VALUES (1, 'bench', 2880, 1800, 0, 0); "
                    "INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1');")
              .has_value(),
          "segment");
    fs::create_directories(store->frames_dir() / "seg-1");
    // The pool of other nodes, each also seen on frames that stay.
    sql("BEGIN");
    for (int n = 0; n < kPoolNodes; ++n) exec("INSERT INTO nodes (node_type, label, created_at_ms) VALUES ('topic', ?1, 0)", fmt::format("pool-{}", n));
    for (int f = 0; f < kKeptFrames; ++f) {
      const std::int64_t frame = add_frame(false);
      line(frame, fmt::format("kept line {}", f));
      // For example, kept frame 1234 is sighted with pool-234.
      sight(fmt::format("pool-{}", f % kPoolNodes), frame);
    }
    sql("COMMIT");
  }
  void sql(std::string_view batch) { check(db().exec(batch).has_value(), "sql"); }
  template <class... A>
  void exec(std::string_view s, const A&... a) {
    auto r = db().execute(s, a...);
    // The database message is printed before check fails, since check only receives a fixed label.
    if (!r) fmt::print(stderr, "{}\n", r.error().message);
    check(r.has_value(), "statement");
  }

  // ?1 fills both offset_index and captured_at_ms. Without an image, rel_path, image_format and
  // bytes are all NULL, and no file is written.
  std::int64_t add_frame(bool image) {
    const std::int64_t offset = next_offset++;
    std::optional<std::string> rel;
    std::optional<std::int64_t> bytes;
    if (image) {
      rel = fmt::format("seg-1/{}.jpg", offset);
      bytes = kImageBytes;
      std::ofstream(store->frames_dir() / *rel, std::ios::binary) << std::string(kImageBytes, 'p');
    }
    exec("INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, trigger_kind, rel_path, "
         "image_format, bytes, width_px, height_px, src_width_px, src_height_px) "
         "VALUES (1, ?1, ?1, 1, 'periodic_floor', ?2, CASE WHEN ?2 IS NULL THEN NULL ELSE 'jpeg' END, ?3, 10, 10, 10, 10)",
         offset, rel, bytes);
    // The counter grows by each image written, so it matches the bytes on disk.
    if (bytes) exec("UPDATE store_counters SET value = value + ?1 WHERE key = 'pixel_bytes_on_disk'", *bytes);
    // Read right after the frames insert, because an UPDATE does not change SQLite's last insert
    // rowid.
    return db().last_insert_rowid();
  }
  void line(std::int64_t frame, const std::string& text) {
    // The hash is the text itself as a blob; DO NOTHING on conflict lets repeated chrome lines
    // share one text_blob row.
    exec("INSERT INTO text_blob (hash, text) VALUES (CAST(?1 AS BLOB), ?1) ON CONFLICT (hash) DO NOTHING", text);
    // line_index is the number of lines the frame already has, so lines are numbered 0, 1, 2 in
    // insertion order.
    exec("INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
         "VALUES (?1, (SELECT COUNT(*) FROM frame_text WHERE frame_id = ?1), (SELECT id FROM text_blob WHERE hash = "
         "CAST(?2 AS BLOB)), 0, 0, 1, 0.1, 'bench', 0)",
         frame, text);
  }
  void sight(const std::string& label, std::int64_t frame) {
    // The node is found by label, the frame id doubles as the observation time, and the dedup key
    // is 'k' followed by the frame id.
    exec("INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
         "VALUES ((SELECT id FROM nodes WHERE label = ?1), ?2, ?2, 'ocr', 'bench', 'k' || ?2)",
         label, frame);
  }

  // A fresh entity seen on kEntityFrames new frames.
  NodeId seed_entity() {
    // The pre-increment gives entity-1, entity-2 and so on, so labels never repeat between rounds.
    const std::string label = fmt::format("entity-{}", ++round);
    sql("BEGIN");
    exec("INSERT INTO nodes (node_type, label, created_at_ms) VALUES ('repo', ?1, 0)", label);
    // Taken before any frame is inserted, because each frame insert moves last_insert_rowid.
    const NodeId entity{db().last_insert_rowid()};
    for (int f = 0; f < kEntityFrames; ++f) {
      const std::int64_t frame = add_frame(true);
      for (int l = 0; l < kLinesPerFrame; ++l) {
        line(frame, l % 2 == 0 ? fmt::format("chrome {}", l) : fmt::format("r{} f{} l{}", round, f, l));
      }
      sight(label, frame);
      // For example, frame 10 picks pool 70, 201, 332 and 463; offsets of 131, 262 and 393 are
      // never multiples of 500, so the four picks on a frame are always distinct.
      for (int o = 0; o < kOthersPerFrame; ++o) sight(fmt::format("pool-{}", (f * 7 + o * 131) % kPoolNodes), frame);
    }
    sql("COMMIT");
    return entity;
  }
};

// The static is built on first use and shared, so each benchmark sees what the one before it left
// in the store.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ForgetEntityPreview(benchmark::State& state) {
  Fixture& f = fixture();
  // Seeding happens once, outside the loop, so only the preview is timed.
  const NodeId entity = f.seed_entity();
  for (auto _ : state) {
    auto c = f.store->forget_entity_preview(entity);
    // Exactly kEntityFrames is expected: the pool nodes' kept frames must not be counted for this
    // entity.
    check(c.has_value() && c->frames == kEntityFrames, "preview");
    benchmark::DoNotOptimize(c);
  }
  // Leave the store as the next benchmark expects it.
  check(f.store->forget_entity(entity, kNow).has_value(), "cleanup");
}
BENCHMARK(BM_ForgetEntityPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration seeds a fresh entity, since a Forget removes it, and only the forget_entity call
// is clocked.
void BM_ForgetEntity(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const NodeId entity = f.seed_entity();
    const auto start = std::chrono::steady_clock::now();
    auto c = f.store->forget_entity(entity, kNow);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    check(c.has_value() && c->frames == kEntityFrames, "forget");
    // With UseManualTime this elapsed time, in seconds, is what gets reported, so seeding is left
    // out.
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    // For example, 5,000 ms for the 10,000 frames gives 0.5.
    state.counters["ms_per_frame"] = std::chrono::duration<double, std::milli>(elapsed).count() / kEntityFrames;
  }
}
BENCHMARK(BM_ForgetEntity)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

// Defines main, which parses the benchmark flags and runs the registered benchmarks.
BENCHMARK_MAIN();
