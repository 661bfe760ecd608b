#pragma once
// A cluster: graph nodes that keep being seen in the same work sessions, the raw material of
// project nodes.

#include <cstdint>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_graph::cluster {

struct Cluster {
  std::vector<vesk_types::NodeId> node_ids;    // ascending, at least two
  std::vector<vesk_types::FrameId> frame_ids;  // distinct, ascending: the members' frames in the sessions
  std::uint64_t session_count = 0;             // sessions in which any member was sighted

  friend bool operator==(const Cluster&, const Cluster&) = default;
};

}  // namespace vesk_graph::cluster
