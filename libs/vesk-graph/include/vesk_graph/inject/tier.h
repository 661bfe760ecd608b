#pragma once
// The source tier of a node: evidence the user typed or an agent session recorded comes before
// what was only seen on screen. Smaller is stronger.

#include <cstdint>
#include <string_view>

#include "vesk_graph/store_reader.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_graph::inject {

using Tier = std::uint8_t;

inline constexpr Tier kWeakestTier = 3;

// "user" 0, "agent_session" 1, "ax" and "url" 2, any other kind 3.
Tier tier_of_kind(std::string_view source_kind) noexcept;

// The strongest tier among the source kinds of the node's own sightings; 3 without sightings.
vesk_store::Result<Tier> top_tier(StoreReader& store, vesk_types::NodeId node);

}  // namespace vesk_graph::inject
