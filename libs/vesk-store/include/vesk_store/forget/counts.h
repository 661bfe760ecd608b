#pragma once
// What a Forget removes (or, for a preview, would remove). The entity and rule counts are the
// shared records of vesk_types/forget_counts.h, which the control protocol's replies carry.

#include <cstdint>
#include <vector>

#include "vesk_types/forget_counts.h"
#include "vesk_types/ids.h"

namespace vesk_store::forget {

using vesk_types::forget::ForgetEntityCounts;
using vesk_types::forget::ForgetRuleCounts;

struct ForgetSessionCounts {
  // Nodes that had a sighting in the session's messages, for the caller's ranking cache.
  std::vector<vesk_types::NodeId> touched_nodes;
  std::uint64_t messages = 0;  // positions tombstoned
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t nodes_kept = 0;

  friend bool operator==(const ForgetSessionCounts&, const ForgetSessionCounts&) = default;
};

}  // namespace vesk_store::forget
