#pragma once
// The model-written profile of the user's work, as read back.

#include <cstdint>
#include <string>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_store::profile {

struct StoredProfile {
  std::int64_t id = 0;
  std::string extractor;  // which writer and model produced it
  std::string body;
  std::int64_t uncited_dropped = 0;  // claims refused for citing a label not in the writer's input
  std::int64_t generated_at_ms = 0;
  std::vector<vesk_types::NodeId> cited_node_ids;  // ascending

  friend bool operator==(const StoredProfile&, const StoredProfile&) = default;
};

}  // namespace vesk_store::profile
