// Filing captured frames with 40 recognised lines each (insert_frame, then their text) into a
// database that already holds 100,000 frames with their text. Of each frame's 40 lines, 30 are
// window chrome already stored (shared blobs) and 10 are new; one in forty frames also shows a
// credential line that is withheld. Reported as frames per second.
//
// Arg 1 files each frame's text on its own (insert_frame_text); a larger arg files the text of
// that many frames as one burst (insert_frames_text). Each runs on the SQLCipher store as the
// daemon opens it, and on a store of the same SQLCipher build opened without a key and without
// memory security, which behaves as plain SQLite: their ratio is the cost of the encryption.
// Memory security, once on, stays on in a process: run the unkeyed variant in a process of its own
// (--benchmark_filter='Cipher::off'), or before the keyed one as registered.
//
// Figures (CPU time, shared 8-core machine), line by line -> one statement per table per call:
//   SQLCipher, per frame 86 -> 165-172 frames/s; bursts of 10: 110 -> 390-446 frames/s
//   unkeyed,   per frame 233 -> 472 frames/s;    bursts of 10: 364 -> 1360 frames/s
//   pages written per frame: 86 per frame, 34 in bursts of 10. SQLCipher's cost is mostly the
//   encryption and signing of each written page and the wiping of freed memory.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_store.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/store.h"
#include "vesk_types/trigger_kind.h"

namespace {

using vesk_bench::check;
using vesk_store::archive::NewFrame;
using vesk_store::archive::NewTextLine;
using vesk_store::archive::StoredImage;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kExistingFrames = 100'000;
constexpr int kLinesPerFrame = 40;
constexpr int kChromeLines = 30;
constexpr std::int64_t kDistinctExistingLines = 200'000;

using vesk_bench::Cipher;

struct Archive : vesk_bench::BenchStore {
  std::int64_t display_id = 0;
  std::int64_t segment_id = 0;
  std::int64_t next_frame = 0;

  explicit Archive(Cipher c) : BenchStore("archive-bench", kNow, c) {
    const DisplaySegment opened = open_display_segment(kNow, kNow);
    display_id = opened.display_id;
    segment_id = opened.segment_id;

    // The existing archive, written directly in one transaction: the frames, a pool of distinct
    // lines (the first 30 are the chrome every frame shows), and 40 lines per frame.
    const auto started = std::chrono::steady_clock::now();
    auto& conn = db();
    check(conn.exec("BEGIN").has_value(), "begin");
    check(conn.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?3 - 1) "
                       "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, "
                       "app_name, window_title, trigger_kind, rel_path, image_format, bytes, width_px, height_px, "
                       "src_width_px, src_height_px) "
                       "SELECT ?1, i, ?4 + i * 2000, ?2, 'com.example.app' || (i % 20), 'App ' || (i % 20), "
                       "'Window ' || (i % 500), 'periodic_floor', 'bench/' || i || '.heic', 'heic', 150000, "
                       "1440, 900, 2880, 1800 FROM n",
                       segment_id, display_id, kExistingFrames, kNow - kExistingFrames * 2000)
              .has_value(),
          "frames");
    check(conn.exec("COMMIT").has_value(), "commit frames");

    // The first frame's text goes through the store, so the chrome lines have their real blob
    // keys (ids 1 to 30) and the new frames share them; its own ten lines take ids 31 to 40.
    auto first = conn.one<std::int64_t>("SELECT min(id) FROM frames");
    check(first.has_value() && first->has_value(), "first frame");
    const vesk_types::FrameId first_frame{**first};
    check(store->insert_frame_text(first_frame, lines_for(-1), "vision-1", kNow).has_value(), "first text");

    check(conn.exec("BEGIN").has_value(), "begin text");
    check(conn.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
                       "INSERT INTO text_blob (hash, text) SELECT randomblob(16), "
                       "'existing screen text line number ' || i FROM n",
                       kDistinctExistingLines)
              .has_value(),
          "blobs");
    check(conn.execute("WITH RECURSIVE l(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM l WHERE j < ?2 - 1) "
                       "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, confidence, engine, "
                       "created_at_ms) "
                       "SELECT f.id, l.j, CASE WHEN l.j < ?3 THEN l.j + 1 "
                       "ELSE ?2 + 1 + (f.id * 7 + l.j) % ?4 END, "
                       "0.05, l.j * 0.025, 0.6, 0.02, 0.95, 'vision-1', ?5 FROM frames f, l WHERE f.id <> ?1",
                       first_frame.value, kLinesPerFrame, kChromeLines, kDistinctExistingLines, kNow)
              .has_value(),
          "frame_text");
    check(conn.exec("UPDATE segments SET frame_count = (SELECT count(*) FROM frames), "
                    "bytes_on_disk = (SELECT sum(bytes) FROM frames); "
                    "UPDATE store_counters SET value = (SELECT sum(bytes) FROM frames) "
                    "WHERE key = 'pixel_bytes_on_disk'; COMMIT; ANALYZE;")
              .has_value(),
          "commit");
    next_frame = kExistingFrames;
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fmt::print(stderr, "archive-bench: {} frames with {} lines each prepared in {:.1f} s\n", kExistingFrames,
               kLinesPerFrame, took);
  }
  // The lines of the n-th new frame: the shared chrome, then ten lines of its own.
  static std::vector<NewTextLine> lines_for(std::int64_t n) {
    std::vector<NewTextLine> lines;
    lines.reserve(kLinesPerFrame);
    for (int j = 0; j < kLinesPerFrame; ++j) {
      std::string text = j < kChromeLines ? fmt::format("chrome line {}", j)
                                          : fmt::format("frame {} says something new on line {}", n, j);
      if (j == kLinesPerFrame - 1 && n % 40 == 0) text = fmt::format("export GITHUB_TOKEN=ghp_{:036}", n);
      lines.push_back(NewTextLine{.text = std::move(text), .x = 0.05, .y = j * 0.025, .w = 0.6, .h = 0.02,
                                  .confidence = 0.95});
    }
    return lines;
  }
};

Archive& archive(Cipher cipher) {
  static std::optional<Archive> keyed, plain;
  auto& a = cipher == Cipher::on ? keyed : plain;
  if (!a) a.emplace(cipher);
  return *a;
}

NewFrame new_frame(const Archive& a, std::int64_t n) {
  return NewFrame{.segment_id = a.segment_id,
                  .captured_at_ms = kNow + n * 2000,
                  .display_id = a.display_id,
                  .app_bundle_id = "com.example.editor",
                  .app_name = "Editor",
                  .window_title = "notes.md",
                  .trigger_kind = vesk_types::TriggerKind::input_pause,
                  .image = StoredImage{.rel_path = fmt::format("bench/{}.heic", n), .bytes = 150'000,
                                       .width_px = 1440, .height_px = 900},
                  .src_width_px = 2880,
                  .src_height_px = 1800};
}

template <Cipher cipher>
void BM_FileFramesWithText(benchmark::State& state) {
  Archive& a = archive(cipher);
  const auto burst = static_cast<std::size_t>(state.range(0));
  // Pages are what the encryption costs: each one written is encrypted and signed, each one read
  // from the file checked and decrypted.
  int unused = 0, written = 0, read = 0;
  sqlite3* handle = a.db().handle();
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_WRITE, &unused, &unused, 1);
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &unused, &unused, 1);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::int64_t> ns;
    std::vector<std::vector<NewTextLine>> lines;
    for (std::size_t i = 0; i < burst; ++i) {
      ns.push_back(a.next_frame++);
      lines.push_back(Archive::lines_for(ns.back()));
    }
    state.ResumeTiming();

    std::vector<vesk_store::archive::FrameLines> texts;
    for (std::size_t i = 0; i < burst; ++i) {
      auto id = a.store->insert_frame(new_frame(a, ns[i]));
      check(id.has_value(), "insert_frame");
      if (burst == 1) {
        auto withheld = a.store->insert_frame_text(*id, lines[i], "vision-1", kNow + ns[i] * 2000);
        check(withheld.has_value(), "insert_frame_text");
        benchmark::DoNotOptimize(withheld);
      } else {
        texts.push_back({*id, lines[i]});
      }
    }
    if (burst > 1) {
      auto withheld = a.store->insert_frames_text(texts, "vision-1", kNow + ns.back() * 2000);
      check(withheld.has_value(), "insert_frames_text");
      benchmark::DoNotOptimize(withheld);
    }
  }
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_WRITE, &written, &unused, 0);
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &read, &unused, 0);
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(burst);
  state.counters["pages_written_per_frame"] = written / frames;
  state.counters["pages_read_per_frame"] = read / frames;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(burst));
  state.counters["lines_per_frame"] = kLinesPerFrame;
}
// The unkeyed variant first, before any keyed store has been opened in the process.
BENCHMARK(BM_FileFramesWithText<Cipher::off>)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_FileFramesWithText<Cipher::on>)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
