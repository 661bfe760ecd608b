#pragma once
// Delivery receipts: one routing decision about a semantic transition (or, negated, a plain node).
// The newest receipt of a transition is its current delivery state. Routes and reason codes are
// those of vesk_types/delivery_codes.h; reason codes are stored as given.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_types/delivery_codes.h"

namespace vesk_engine_store {

struct Receipt {
  std::int64_t transition_id = 0;
  vesk_types::delivery::ReceiptRoute route = vesk_types::delivery::ReceiptRoute::held;
  std::int64_t reason_code = 0;
  std::int64_t decided_at_ms = 0;
  std::optional<std::int64_t> retry_after_ms;
};

// One learned switch of the human-delivery policy.
struct PolicyParam {
  std::string key;
  bool value = true;
  std::int64_t set_at_ms = 0;
  std::string source;

  bool operator==(const PolicyParam&) const = default;
};

// The state classes that a learned switch can hold back; the policy table takes keys for these
// alone (its CHECK lists the same three).
inline constexpr std::array<std::string_view, 3> kSwitchableClasses = {"commitment", "open_question", "blocker"};

// The switch key of a state class, "human.reopened." and the class; none for a class the policy
// table has no switch for.
std::optional<std::string> human_switch_key(std::string_view state_class);

}  // namespace vesk_engine_store
