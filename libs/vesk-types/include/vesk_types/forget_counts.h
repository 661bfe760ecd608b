#pragma once
// What a forget removes (or, for a preview, would remove): the one record of these counts, which
// the store gives and the control protocol's replies carry as they are.

#include <cstdint>

namespace vesk_types::forget {

// Forgetting an entity and everything merged into it.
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

// Forgetting the frames of a rule or an application: the same without messages.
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

}  // namespace vesk_types::forget
