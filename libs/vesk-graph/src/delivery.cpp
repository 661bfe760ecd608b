#include "vesk_graph/delivery.h"

#include <array>
#include <cmath>

namespace vesk_graph::delivery {
namespace {

constexpr std::array<std::string_view, 5> kRouteNames = {"agent", "human", "hold", "blocked", "unavailable"};

constexpr std::array<std::string_view, 11> kReasonNames = {
    "delivered_agent", "interrupted_human", "held_low_relevance", "held_stale",
    "held_cooldown",   "held_muted",        "held_budget",        "held_no_action",
    "held_unsafe_surface", "blocked_policy", "unavailable_policy",
};

constexpr std::array<Route, 11> kReasonRoutes = {
    Route::agent, Route::human, Route::hold, Route::hold, Route::hold, Route::hold,
    Route::hold,  Route::hold,  Route::hold, Route::blocked, Route::unavailable,
};

constexpr Decision make(ReasonCode reason) { return {kReasonRoutes[static_cast<std::size_t>(reason)], reason}; }

}  // namespace

Decision decide(const DecisionInputs& in) noexcept {
  if (!in.policy_available) return make(ReasonCode::unavailable_policy);
  if (!in.policy_allows) return make(ReasonCode::blocked_policy);
  if (!in.fresh) return make(ReasonCode::held_stale);
  // Muting is tested before cooling down although its code is the larger.
  if (in.muted) return make(ReasonCode::held_muted);
  if (in.cooling_down) return make(ReasonCode::held_cooldown);
  if (!in.within_budget) return make(ReasonCode::held_budget);
  if (!std::isfinite(in.relevance) || in.relevance < in.minimum_relevance) return make(ReasonCode::held_low_relevance);
  // An item that needs the human never goes to the agent.
  if (in.requires_human) {
    return make(in.interruption_safe ? ReasonCode::interrupted_human : ReasonCode::held_unsafe_surface);
  }
  if (in.agent_can_act) return make(ReasonCode::delivered_agent);
  return make(ReasonCode::held_no_action);
}

std::string_view route_name(Route route) noexcept {
  auto i = static_cast<std::size_t>(route);
  return i < kRouteNames.size() ? kRouteNames[i] : std::string_view{};
}

std::string_view reason_name(ReasonCode reason) noexcept {
  auto i = static_cast<std::size_t>(reason);
  return i < kReasonNames.size() ? kReasonNames[i] : std::string_view{};
}

std::optional<Route> route_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kRouteNames.size(); ++i) {
    if (kRouteNames[i] == name) return static_cast<Route>(i);
  }
  return std::nullopt;
}

std::optional<ReasonCode> reason_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kReasonNames.size(); ++i) {
    if (kReasonNames[i] == name) return static_cast<ReasonCode>(i);
  }
  return std::nullopt;
}

std::optional<Route> route_from_code(std::int64_t code) noexcept {
  if (code < 0 || code >= static_cast<std::int64_t>(kRouteNames.size())) return std::nullopt;
  return static_cast<Route>(code);
}

std::optional<ReasonCode> reason_from_code(std::int64_t code) noexcept {
  if (code < 0 || code >= static_cast<std::int64_t>(kReasonNames.size())) return std::nullopt;
  return static_cast<ReasonCode>(code);
}

Route route_of(ReasonCode reason) noexcept {
  auto i = static_cast<std::size_t>(reason);
  return i < kReasonRoutes.size() ? kReasonRoutes[i] : Route::hold;
}

}  // namespace vesk_graph::delivery
