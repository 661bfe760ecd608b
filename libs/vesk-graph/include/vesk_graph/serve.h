#pragma once
// The serving filter: nothing about a node is served unless some of its evidence may still be
// shown under the privacy rules of this moment. The provenance of each node's newest sightings is
// checked again on every read; a rule added after the capture takes effect at once.

#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "vesk_graph/ranked.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_graph/store_reader.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_graph::serve {

// Per-node limits the callers pass.
inline constexpr std::uint64_t kListLimit = 64;     // top list, search, agent context, profile
inline constexpr std::uint64_t kNewestOnly = 1;     // only the newest source matters
inline constexpr std::uint64_t kEverySource = std::numeric_limits<std::int64_t>::max();  // `why`

// One examined sighting the rules let through.
struct Source {
  std::int64_t anchor = 0;  // a frame id, or the negated id of an agent-session message
  std::int64_t observed_at_ms = 0;

  friend bool operator==(const Source&, const Source&) = default;
};

// The servable evidence of one node.
struct Filtered {
  std::vector<Source> sources;     // newest first
  std::uint64_t blocked = 0;       // examined sightings that a rule covers
  bool sources_truncated = false;  // as many sightings as the limit: more may exist

  friend bool operator==(const Filtered&, const Filtered&) = default;
};

struct Served {
  Ranked ranked;
  Filtered filtered;

  friend bool operator==(const Served&, const Served&) = default;
};

// One entry for every listed node (a node listed twice gets one), from one provenance query.
vesk_store::Result<std::unordered_map<vesk_types::NodeId, Filtered>> filter_sources_many(
    StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist, std::span<const vesk_types::NodeId> nodes,
    std::uint64_t per_node);

// The same, reading from the store only the sightings that the cache's source memo does not hold
// (the choice of each node's newest sightings is read every time). Call under the cache's mutex.
vesk_store::Result<std::unordered_map<vesk_types::NodeId, Filtered>> filter_sources_many(
    StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist, const RankingCache& cache,
    std::span<const vesk_types::NodeId> nodes, std::uint64_t per_node);

// One node's entry; empty when it has no sightings.
vesk_store::Result<Filtered> filter_sources(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                            vesk_types::NodeId node, std::uint64_t per_node);

// The candidates that may be served, each with its evidence, in the served order. A node whose
// examined evidence is all blocked is dropped; one whose evidence is partly blocked is scored
// again from its servable share, aged from its newest servable source. Every copy of a node listed
// more than once gets the same verdict. The list is not shortened.
vesk_store::Result<std::vector<Served>> apply(StoreReader& store, const vesk_store::blocklist::Blocklist& blocklist,
                                              const RankingCache& cache, std::vector<Ranked> candidates,
                                              std::int64_t now_ms, std::uint64_t per_node);

// The score of a partly blocked node: its frequency cut to the servable share (rounded half away
// from zero, at least 1), aged from its newest servable source. `filtered` has at least one source.
double rescore(const Entry& entry, const Filtered& filtered, std::int64_t now_ms) noexcept;

}  // namespace vesk_graph::serve
