#pragma once
// Merge proposals: pairs of live nodes of one type that look like two names of one thing,
// recorded as candidates for the user to judge. Nothing here merges nodes.
//
// Each pass has a read half that works on any handle (finding the pairs) and a write half on the
// writer (recording them). The comparison of every pair is the long part: a caller that must not
// hold the writer meanwhile finds the pairs on a reader and records them afterwards; the one-call
// forms do both on the writer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/store.h"
#include "vesk_types/ids.h"

namespace vesk_graph::merge {

inline constexpr std::string_view kAliasMethod = "alias";
inline constexpr std::string_view kEmbeddingMethod = "embedding";
// Both passes record this score; the similarity of the embedding pass is only compared.
inline constexpr double kProposalScore = 1.0;

using Pair = std::pair<vesk_types::NodeId, vesk_types::NodeId>;

// (alias owner, other node) for every alias that is exactly the label of another live node of the
// owner's type, the owner live too.
vesk_store::Result<std::vector<Pair>> alias_pairs(vesk_store::StoreReader& store);

// Every pair of live nodes of one type whose label vectors of `model` have a cosine of at least
// `threshold`, lower node id first, ascending. Nodes that are retired are never paired. With fewer
// than two vectors nothing else is read.
vesk_store::Result<std::vector<Pair>> embedding_pairs(vesk_store::StoreReader& store, std::string_view model,
                                                      float threshold);

// What one bounded embedding scan found, and how far it came.
struct EmbeddingScan {
  std::vector<Pair> pairs;                        // ascending, each once
  vesk_store::embeddings::VectorCursor reached;   // where the next scan starts
  std::size_t fresh = 0;                          // vectors compared with all others
};

// The vectors of `model` stored after `after`, at most `limit` of them, each compared with every
// vector of the model: pairs of live nodes of one type whose cosine is at least `threshold`. Every
// pair is found once the later-stored of its two vectors has been scanned, so repeated scans from
// the cursor they return cover the whole model, `limit` new vectors' worth of work at a time.
vesk_store::Result<EmbeddingScan> embedding_pairs_after(vesk_store::StoreReader& store, std::string_view model,
                                                        vesk_store::embeddings::VectorCursor after, std::size_t limit,
                                                        float threshold);

// Records each pair in order with `method`, a batch per commit; the number recorded (new or
// already there). A failing record ends the run; the ones before it stay.
vesk_store::Result<std::size_t> propose(vesk_store::Store& store, std::span<const Pair> pairs, std::string_view method,
                                        std::int64_t now_ms);

// The alias pass and the embedding pass in one call each, on the writer.
vesk_store::Result<std::size_t> propose_from_aliases(vesk_store::Store& store, std::int64_t now_ms);
vesk_store::Result<std::size_t> propose_from_embeddings(vesk_store::Store& store, std::string_view model,
                                                        std::int64_t now_ms, float threshold);

}  // namespace vesk_graph::merge
