#pragma once
// An open merge proposal as the user's inbox lists it.

#include <cstdint>
#include <string>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

struct Proposal {
  std::int64_t id = 0;
  std::string node_type;      // the type of node a
  vesk_types::NodeId a_id;    // the lower id of the pair
  std::string a_label;        // display label, else label
  std::int64_t a_sources = 0;  // sightings of node a itself (nothing merged into it)
  vesk_types::NodeId b_id;    // the higher id
  std::string b_label;
  std::int64_t b_sources = 0;
  std::string method;  // "exact_normalized", "alias" or "embedding"

  friend bool operator==(const Proposal&, const Proposal&) = default;
};

}  // namespace vesk_store::knowledge
