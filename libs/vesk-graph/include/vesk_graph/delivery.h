#pragma once
// The one rule that routes something worth telling: to the agent, to the human, held, blocked,
// or unavailable. Its codes live in vesk_types/delivery_codes.h: the delivery database stores them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_types/delivery_codes.h"

namespace vesk_graph::delivery {

// The codes are shared with the delivery database and the control protocol.
using vesk_types::delivery::ReasonCode;
using vesk_types::delivery::Route;

struct DecisionInputs {
  double relevance = 0.0;
  double minimum_relevance = 0.0;
  bool policy_available = false;
  bool policy_allows = false;
  bool fresh = false;
  bool muted = false;
  bool cooling_down = false;
  bool within_budget = false;
  bool agent_can_act = false;
  bool requires_human = false;
  bool interruption_safe = false;
};

struct Decision {
  Route route;
  ReasonCode reason;
  bool operator==(const Decision&) const = default;
};

// The first rule that applies decides. Reads nothing else and cannot fail.
Decision decide(const DecisionInputs& inputs) noexcept;

// Wire names ("agent", ..., "unavailable"; "delivered_agent", ..., "unavailable_policy").
std::string_view route_name(Route route) noexcept;
std::string_view reason_name(ReasonCode reason) noexcept;
std::optional<Route> route_from_name(std::string_view name) noexcept;
std::optional<ReasonCode> reason_from_name(std::string_view name) noexcept;
// Codes as stored; an unknown integer gives nothing.
std::optional<Route> route_from_code(std::int64_t code) noexcept;
std::optional<ReasonCode> reason_from_code(std::int64_t code) noexcept;
// The route that a reason belongs to.
Route route_of(ReasonCode reason) noexcept;

}  // namespace vesk_graph::delivery
