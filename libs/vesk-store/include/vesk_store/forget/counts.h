#pragma once
// What a Forget removes (or, for a preview, would remove).

#include <cstdint>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_store::forget {

struct ForgetEntityCounts {
  std::uint64_t frames = 0;
  std::uint64_t messages = 0;             // agent-session messages
  std::uint64_t text_lines = 0;           // recognised lines of those frames
  std::uint64_t sightings = 0;            // anchored on those frames or messages
  std::uint64_t nodes_deleted = 0;        // left without any sighting
  std::uint64_t nodes_kept = 0;           // had a sighting removed but keep others
  std::uint64_t kept_sightings_lost = 0;  // sightings removed from kept nodes
  std::int64_t bytes_freed = 0;           // of frame image files

  friend bool operator==(const ForgetEntityCounts&, const ForgetEntityCounts&) = default;
};

struct ForgetRuleCounts {
  std::uint64_t frames = 0;
  std::uint64_t text_lines = 0;
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t nodes_kept = 0;
  std::uint64_t kept_sightings_lost = 0;
  std::int64_t bytes_freed = 0;

  friend bool operator==(const ForgetRuleCounts&, const ForgetRuleCounts&) = default;
};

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
