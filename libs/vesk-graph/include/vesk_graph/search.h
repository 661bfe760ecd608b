#pragma once
// Search of the memory graph: nodes whose label or alias holds the query and nodes sighted on
// screens whose text holds it, ranked by their decayed evidence, weighted by how directly they
// match, and passed through the serving filter.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vesk_graph/ranking_cache.h"
#include "vesk_graph/store_reader.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_graph::search {

// Most hits answered, and most label and text matches considered, whatever the limit asked.
inline constexpr std::size_t kMaxHits = 500;
// A label match ranks as if it had half again its decayed evidence.
inline constexpr double kLabelWeight = 1.5;

struct Hit {
  vesk_types::NodeId node;
  double score = 0.0;              // served score x weight; the order of the hits
  std::uint64_t source_count = 0;  // servable sources within the per-node limit
  bool matched_label = false;      // matched by its label or an alias, not only by screen text
  bool sources_truncated = false;

  friend bool operator==(const Hit&, const Hit&) = default;
};

struct SearchResult {
  std::vector<Hit> hits;
  bool query_too_short = false;  // fewer than three characters after trimming: nothing searched

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// At most min(limit, 500) hits in the served order, or the store error (then nothing is served).
vesk_store::Result<SearchResult> run(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                     const RankingCache& cache, std::string_view query, std::size_t limit,
                                     std::int64_t now_ms, std::uint64_t per_node);

}  // namespace vesk_graph::search
