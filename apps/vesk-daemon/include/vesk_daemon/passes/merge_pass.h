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
  MergePass(SharedReader reader, std::string model, std::size_t vectors_per_pass = kMergeVectorsPerPass);

  bool running() const { return thread_.running(); }
  // Starts a search; nothing while one is still in flight.
  void start(Daemon& daemon, std::int64_t now_ms);
  // Records what the search found when it has come.
  void collect(Daemon& daemon, std::int64_t now_ms);

  vesk_store::embeddings::VectorCursor cursor() const { return cursor_; }

 private:
  void record(Daemon& daemon, MergeFindings& found, std::int64_t now_ms);

  SharedReader reader_;
  std::string model_;
  std::size_t vectors_per_pass_;
  OffLoop<MergeFindings> thread_;
  // The vectors stored up to here have been compared with all others.
  vesk_store::embeddings::VectorCursor cursor_;
};

}  // namespace vesk_daemon
