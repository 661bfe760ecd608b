#pragma once
// The one rule that routes something worth telling: to the agent, to the human, held, blocked,
// or unavailable. The numeric codes are stored in the delivery database and must never change.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_graph::delivery {

enum class Route : std::uint8_t {
  agent = 0,
  human = 1,
  hold = 2,
  blocked = 3,
  unavailable = 4,
};

enum class ReasonCode : std::uint8_t {
  delivered_agent = 0,
  interrupted_human = 1,
  held_low_relevance = 2,
  held_stale = 3,
  held_cooldown = 4,
  held_muted = 5,
  held_budget = 6,
  held_no_action = 7,
  held_unsafe_surface = 8,
  blocked_policy = 9,
  unavailable_policy = 10,
};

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
