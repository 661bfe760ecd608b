// The delivery rule and the wire names of its codes.
#include "vesk_graph/delivery.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "vesk_base/enum_table.h"

namespace vesk_graph::delivery {
namespace {

// The entry order must match the enum values; dense below checks this when compiling.
constexpr auto kRouteNames = vesk_base::enum_table<Route>({
    {Route::agent, "agent"},
    {Route::human, "human"},
    {Route::hold, "hold"},
    {Route::blocked, "blocked"},
    {Route::unavailable, "unavailable"},
});

constexpr auto kReasonNames = vesk_base::enum_table<ReasonCode>({
    {ReasonCode::delivered_agent, "delivered_agent"},
    {ReasonCode::interrupted_human, "interrupted_human"},
    {ReasonCode::held_low_relevance, "held_low_relevance"},
    {ReasonCode::held_stale, "held_stale"},
    {ReasonCode::held_cooldown, "held_cooldown"},
    {ReasonCode::held_muted, "held_muted"},
    {ReasonCode::held_budget, "held_budget"},
    {ReasonCode::held_no_action, "held_no_action"},
    {ReasonCode::held_unsafe_surface, "held_unsafe_surface"},
    {ReasonCode::blocked_policy, "blocked_policy"},
    {ReasonCode::unavailable_policy, "unavailable_policy"},
});

// The route of each reason, by reason code.
constexpr std::array<Route, kReasonNames.size()> kReasonRoutes = {
    Route::agent, Route::human, Route::hold, Route::hold, Route::hold, Route::hold,
    Route::hold,  Route::hold,  Route::hold, Route::blocked, Route::unavailable,
};

// The codes run from 0 without a gap, so a stored integer below the table's size is a code.
template <class Table>
constexpr bool dense(const Table& table) {
  // Walks the table in order and requires the i-th entry's value to be i, so a skipped or
  // reordered code fails the static_assert.
  std::size_t i = 0;
  for (const auto& [value, text] : table) {
    if (static_cast<std::size_t>(value) != i++) return false;
  }
  return true;
}
// With both tables dense, from_code only needs its range test: every integer below the size names
// a code.
static_assert(dense(kRouteNames) && dense(kReasonNames));

template <class E, class Table>
constexpr std::optional<E> from_code(const Table& table, std::int64_t code) {
  // With 5 routes, codes 0 to 4 convert, while -1 and 5 give none.
  if (code < 0 || code >= static_cast<std::int64_t>(table.size())) return std::nullopt;
  return static_cast<E>(code);
}

// kReasonRoutes is indexed by code, so its order must follow kReasonNames; blocked_policy, code 9,
// maps to Route::blocked.
constexpr Decision make(ReasonCode reason) { return {kReasonRoutes[static_cast<std::size_t>(reason)], reason}; }

}  // namespace

// Tests run in a fixed priority and the first one that fails decides, so an unavailable policy
// outranks every other input.
Decision decide(const DecisionInputs& in) noexcept {
  if (!in.policy_available) return make(ReasonCode::unavailable_policy);
  if (!in.policy_allows) return make(ReasonCode::blocked_policy);
  if (!in.fresh) return make(ReasonCode::held_stale);
  // Muting is tested before cooling down although its code is the larger.
  if (in.muted) return make(ReasonCode::held_muted);
  if (in.cooling_down) return make(ReasonCode::held_cooldown);
  if (!in.within_budget) return make(ReasonCode::held_budget);
  // NaN and infinite relevance are held as low relevance; a NaN compared with the minimum is never
  // less, so without isfinite it would pass.
  if (!std::isfinite(in.relevance) || in.relevance < in.minimum_relevance) return make(ReasonCode::held_low_relevance);
  // An item that needs the human never goes to the agent.
  if (in.requires_human) {
    return make(in.interruption_safe ? ReasonCode::interrupted_human : ReasonCode::held_unsafe_surface);
  }
  // Whether the agent can act is asked only once no human is needed.
  if (in.agent_can_act) return make(ReasonCode::delivered_agent);
  return make(ReasonCode::held_no_action);
}

std::string_view route_name(Route route) noexcept { return kRouteNames.text(route); }

std::string_view reason_name(ReasonCode reason) noexcept { return kReasonNames.text(reason); }

std::optional<Route> route_from_name(std::string_view name) noexcept { return kRouteNames.parse(name); }

std::optional<ReasonCode> reason_from_name(std::string_view name) noexcept { return kReasonNames.parse(name); }

std::optional<Route> route_from_code(std::int64_t code) noexcept { return from_code<Route>(kRouteNames, code); }

std::optional<ReasonCode> reason_from_code(std::int64_t code) noexcept {
  return from_code<ReasonCode>(kReasonNames, code);
}

Route route_of(ReasonCode reason) noexcept {
  auto i = static_cast<std::size_t>(reason);
  // A code outside the route table falls back to hold.
  return i < kReasonRoutes.size() ? kReasonRoutes[i] : Route::hold;
}

}  // namespace vesk_graph::delivery
