#pragma once
// A subject shown on a frame that lifecycle statements can be anchored to: a live issue, file,
// repository or project sighted there.

#include <cstdint>
#include <string>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

struct FrameSubject {
  vesk_types::NodeId node_id;
  std::string node_type;
  // Distinct deduplication keys among all of the node's own sightings, on any anchor.
  std::int64_t seen = 0;

  friend bool operator==(const FrameSubject&, const FrameSubject&) = default;
};

}  // namespace vesk_store::knowledge
