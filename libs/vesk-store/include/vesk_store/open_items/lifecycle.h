#pragma once
// The lifecycle of open items (tasks and open questions): the states a reading may request, what
// was done with each reading, and the audit row kept for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

// Requested states, as stored in node_lifecycle_events.state and lifecycle_observations.
inline constexpr std::string_view LIFECYCLE_RESOLVED = "resolved";
inline constexpr std::string_view LIFECYCLE_REOPENED = "reopened";

// Observation outcomes: the reading named an item exactly and changed it; named one exactly and
// there was nothing to change; named no matching item; named something that is no open item.
inline constexpr std::string_view OBSERVATION_EXACT_CHANGED = "exact_changed";
inline constexpr std::string_view OBSERVATION_EXACT_UNCHANGED = "exact_unchanged";
inline constexpr std::string_view OBSERVATION_REFUSED_UNKNOWN = "refused_unknown";
inline constexpr std::string_view OBSERVATION_REFUSED_KIND = "refused_kind";

// Whether the text is one of the two requested states / four outcomes, exactly.
bool is_lifecycle_state(std::string_view text) noexcept;
bool is_observation_outcome(std::string_view text) noexcept;

// One row of lifecycle_observations.
struct LifecycleObservation {
  std::string label;
  std::string node_type;
  std::string requested_state;
  std::string outcome;
  std::optional<vesk_types::NodeId> matched_node_id;
  double confidence = 0.0;
  std::optional<vesk_types::FrameId> source_frame_id;
  std::int64_t observed_at_ms = 0;

  friend bool operator==(const LifecycleObservation&, const LifecycleObservation&) = default;
};

}  // namespace vesk_store::knowledge
