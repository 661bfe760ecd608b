#pragma once
// What supports one relation: its two ends as live entities and the frames it was seen on.

#include <optional>
#include <string>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

struct RelationEvidence {
  vesk_types::NodeId src_id;  // the live node the source end is (or was merged into)
  vesk_types::NodeId dst_id;  // the same for the destination end
  std::string relation;       // as stored
  std::optional<std::string> metadata;
  std::vector<vesk_types::FrameId> frames;  // distinct frames of the edge's own sightings, ascending

  friend bool operator==(const RelationEvidence&, const RelationEvidence&) = default;
};

}  // namespace vesk_store::knowledge
