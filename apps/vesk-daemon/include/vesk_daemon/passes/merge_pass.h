// Merge proposals: pairs by alias and by label vector are found on a thread of its own over a read
// connection, a bounded number of new vectors per pass, and recorded on the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_daemon/error.h"
#include "vesk_daemon/passes/off_loop.h"
#include "vesk_daemon/passes/shared_reader.h"
#include "vesk_graph/merge.h"
#include "vesk_store/error.h"

namespace vesk_daemon {

class Daemon;

// Label vectors compared with all others per pass; new vectors arrive far slower than this.
inline constexpr std::size_t kMergeVectorsPerPass = 128;
inline constexpr float kMergeThreshold = 0.9F;
// Pairs recorded per turn of the loop; a search that found more records the rest on later turns.
inline constexpr std::size_t kMergeRecordsPerTurn = 500;

// What the finding thread sends back, once.
struct MergeFindings {
  Result<std::vector<vesk_graph::merge::Pair>> alias;
  Result<vesk_graph::merge::EmbeddingScan> embedding;
};

// Both kinds of pairs, read from `store` (any handle).
MergeFindings find_merge_pairs(vesk_store::StoreReader& store, std::string_view model,
                               vesk_store::embeddings::VectorCursor after, std::size_t limit);

class MergePass {
 public:
  // `reader` carries the search off the main loop; without one the search runs on the writer.
  // `model` is the model whose vectors are compared.
  MergePass(SharedReader reader, std::string model, std::size_t vectors_per_pass = kMergeVectorsPerPass,
            std::size_t records_per_turn = kMergeRecordsPerTurn);

  // While a search runs or its pairs are still being recorded.
  bool running() const { return thread_.running() || recording_.has_value(); }
  // Starts a search; nothing while one is still in flight.
  void start(Daemon& daemon, std::int64_t now_ms);
  // Records the next pairs of a search that has come back.
  void collect(Daemon& daemon, std::int64_t now_ms);

  vesk_store::embeddings::VectorCursor cursor() const { return cursor_; }

 private:
  // The pairs of one search, recorded a turn's worth at a time.
  struct Recording {
    std::vector<vesk_graph::merge::Pair> alias;
    std::size_t alias_done = 0;
    std::vector<vesk_graph::merge::Pair> by_vector;
    std::size_t vector_done = 0;
    // Where the next scan starts once every vector pair is recorded; none after a failure.
    std::optional<vesk_store::embeddings::VectorCursor> reached;
    std::size_t total = 0;
  };

  void begin(MergeFindings found);
  void record_some(Daemon& daemon, std::int64_t now_ms);

  SharedReader reader_;
  std::string model_;
  std::size_t vectors_per_pass_;
  std::size_t records_per_turn_;
  OffLoop<MergeFindings> thread_;
  std::optional<Recording> recording_;
  // The vectors stored up to here have been compared with all others.
  vesk_store::embeddings::VectorCursor cursor_;
};

}  // namespace vesk_daemon
