#pragma once
// The deduplication key of an edge sighting written by the relation pass.

#include <cstdint>
#include <string>

namespace vesk_store::knowledge {

// Edge sightings count once per five minutes in edge_stats.
inline constexpr std::int64_t EDGE_SIGHTING_BUCKET_MS = 300'000;

// "<edge id>:<observed_at_ms / EDGE_SIGHTING_BUCKET_MS>", the division truncating toward zero.
std::string edge_dedup_key(std::int64_t edge_id, std::int64_t observed_at_ms);

}  // namespace vesk_store::knowledge
