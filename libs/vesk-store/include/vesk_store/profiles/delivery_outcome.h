#pragma once
// What happened to a delivered context package, and how often the user engaged with what was
// brought to them, per class of semantic state.

#include <cstdint>
#include <string>

#include "vesk_store/semantic/state_class.h"

namespace vesk_store::delivery {

// One ledger row of a package. destination: "agent" or "human"; outcome: "shown", "opened",
// "dismissed", "auto_closed", "muted" or "used".
struct DeliveryOutcome {
  std::string destination;
  std::string outcome;
  std::int64_t observed_at_ms = 0;

  friend bool operator==(const DeliveryOutcome&, const DeliveryOutcome&) = default;
};

// Human deliveries of one state class: packages with any outcome, and those opened or used.
struct ClassEngagement {
  semantic_state::StateClass state_class = semantic_state::StateClass::event;
  std::int64_t packages = 0;
  std::int64_t engaged_packages = 0;

  friend bool operator==(const ClassEngagement&, const ClassEngagement&) = default;
};

}  // namespace vesk_store::delivery
