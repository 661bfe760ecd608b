#pragma once
// An interjection the gate held back for the weekly review instead of interrupting the user.

#include <cstdint>
#include <optional>
#include <string>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

struct HeldBack {
  vesk_types::NodeId node_id;         // the item's node
  std::string item_kind;              // the kind recorded with the outcome
  std::optional<double> confidence;   // the gate's confidence, when recorded
  std::optional<std::int64_t> sources;  // the gate's source count, when recorded
  std::int64_t at_ms = 0;             // when it was held back
  std::optional<std::string> label;   // the node's display label, else its label

  friend bool operator==(const HeldBack&, const HeldBack&) = default;
};

}  // namespace vesk_store::knowledge
