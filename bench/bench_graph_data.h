#pragma once
// A large memory written straight into a main database: 100,000 nodes with 1,000,000 sightings on
// 100,000 frames, 30 s apart up to `now`, carrying 1,000,000 recognised lines. Sightings lean
// towards a few nodes, as a user's main repositories and tasks do.

#include <cstdint>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_store.h"
#include "bench_text.h"
#include "vesk_sqlite/connection.h"

namespace vesk_bench {

struct GraphData {
  int nodes = 100'000;
  int frames = 100'000;
  int lines_per_frame = 10;
  int sightings_per_frame = 10;
  int apps = 20;
  std::int64_t frame_step_ms = 30'000;
};

// Writes the data in one transaction on the store's display and segment, then truncates the WAL.
inline void write_graph_data(vesk_sqlite::Connection& conn, Vocabulary& vocab, std::mt19937_64& rng,
                             std::int64_t display_id, std::int64_t segment_id, std::int64_t now_ms,
                             const GraphData& size = {}) {
  check(conn.exec("BEGIN").has_value(), "begin");
  static constexpr const char* kTypes[] = {"topic", "topic", "topic", "person", "file",
                                           "url",   "repo",  "task",  "decision", "open_question"};
  {
    auto stmt = conn.prepare("INSERT INTO nodes (id, node_type, label, created_at_ms) VALUES (?1, ?2, ?3, 0)");
    check(stmt.has_value(), "prepare nodes");
    for (int i = 1; i <= size.nodes; ++i) {
      const char* type = kTypes[i % 10];
      // Open items say something: four words and more.
      const std::string label = i % 10 >= 7
                                    ? fmt::format("{} {} {} {} {}", vocab.word(), vocab.word(), vocab.word(),
                                                  vocab.word(), i)
                                    : fmt::format("{} {} {}", vocab.word(), vocab.word(), i);
      check(stmt->execute(i, type, label).has_value(), "insert node");
    }
  }
  {
    auto stmt = conn.prepare(
        "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, app_name, "
        "window_title, document_url, trigger_kind, width_px, height_px, src_width_px, src_height_px) "
        "VALUES (?1, ?7, ?1, ?2, ?8, ?3, ?4, ?5, ?6, 'periodic_floor', 10, 10, 10, 10)");
    check(stmt.has_value(), "prepare frames");
    for (int i = 1; i <= size.frames; ++i) {
      const int app = i % size.apps;
      const std::string url = fmt::format("https://{}.example.com/{}", vocab.word(), vocab.word());
      check(stmt->execute(i, now_ms - (size.frames - i) * size.frame_step_ms, fmt::format("org.example.app{}", app),
                          fmt::format("App {}", app), fmt::format("window {}", vocab.word()), url, segment_id,
                          display_id)
                .has_value(),
            "insert frame");
    }
  }
  insert_frame_lines(conn, vocab, size.frames, size.lines_per_frame);
  {
    auto stmt = conn.prepare(
        "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES (?1, ?2, ?3, ?4, 'bench-1', ?5)");
    check(stmt.has_value(), "prepare sightings");
    static constexpr const char* kKinds[] = {"ocr", "ocr", "ocr", "ocr", "ax", "url", "user", "agent_session"};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 7);
    std::uint64_t n = 0;
    for (int i = 1; i <= size.frames; ++i) {
      for (int s = 0; s < size.sightings_per_frame; ++s) {
        // Skewed: the first nodes are seen far more often than the rest.
        const double u = unit(rng);
        const auto node = static_cast<std::int64_t>(u * u * u * size.nodes) + 1;
        check(stmt->execute(node, i, now_ms - (size.frames - i) * size.frame_step_ms, kKinds[kind(rng)],
                            fmt::format("{:016x}", ++n))
                  .has_value(),
              "insert sighting");
      }
    }
  }
  check(conn.exec("COMMIT").has_value(), "commit");
  check(conn.exec("PRAGMA wal_checkpoint(TRUNCATE)").has_value(), "checkpoint");
}

}  // namespace vesk_bench
