// The deduplication key of an edge sighting.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "vesk_store/relations/edge_sighting.h"

namespace vesk_store::knowledge {

std::string edge_dedup_key(std::int64_t edge_id, std::int64_t observed_at_ms) {
  // Integer division truncates toward zero, also for times before the epoch.
  return fmt::format("{}:{}", edge_id, observed_at_ms / EDGE_SIGHTING_BUCKET_MS);
}

}  // namespace vesk_store::knowledge
