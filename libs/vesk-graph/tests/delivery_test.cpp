// The delivery routing rule: its rules in order, its codes and their wire names.

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_graph/delivery.h"

namespace {

using namespace vesk_graph::delivery;

// The baseline in which every gate passes: relevance 0.8 is above the 0.5 minimum, no human is
// required, and the agent can act, so the expected route is agent with delivered_agent; each case
// changes only a few fields from this.
DecisionInputs all_met() {
  DecisionInputs in;
  in.relevance = 0.8;
  in.minimum_relevance = 0.5;
  in.policy_available = true;
  in.policy_allows = true;
  in.fresh = true;
  in.muted = false;
  in.cooling_down = false;
  in.within_budget = true;
  in.agent_can_act = true;
  in.requires_human = false;
  in.interruption_safe = false;
  return in;
}

// The name is streamed with a failing expectation to identify the row.
struct Case {
  const char* name;
  DecisionInputs in;
  Route route;
  ReasonCode reason;
};

// Copies the baseline and lets the lambda flip the fields a case is about.
template <class F>
DecisionInputs with(F f) {
  DecisionInputs in = all_met();
  f(in);
  return in;
}

// Most rows break two conditions at once, so the expected code shows which rule is checked first:
// policy available, policy allows, fresh, muted, cooling down, budget, relevance, then the human
// and agent routes. Relevance equal to the minimum passes, while NaN and infinity are both
// expected to be held as low relevance. A required human on a surface that is not safe to
// interrupt is expected to be held even though the agent could act.
TEST(DeliveryDecide, FirstRuleThatAppliesDecides) {
  // NaN fails every comparison, so it checks that relevance is not accepted merely because it is
  // not below the minimum.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"every flag false", DecisionInputs{}, Route::unavailable, ReasonCode::unavailable_policy},
      {"policy unavailable beats everything",
       with([](auto& i) { i.policy_available = false; i.policy_allows = false; i.fresh = false; i.muted = true; }),
       Route::unavailable, ReasonCode::unavailable_policy},
      {"not allowed and stale", with([](auto& i) { i.policy_allows = false; i.fresh = false; }), Route::blocked,
       ReasonCode::blocked_policy},
      {"stale and muted", with([](auto& i) { i.fresh = false; i.muted = true; }), Route::hold, ReasonCode::held_stale},
      {"muted and cooling down", with([](auto& i) { i.muted = true; i.cooling_down = true; }), Route::hold,
       ReasonCode::held_muted},
      {"cooling down and over budget", with([](auto& i) { i.cooling_down = true; i.within_budget = false; }),
       Route::hold, ReasonCode::held_cooldown},
      {"over budget and low relevance", with([](auto& i) { i.within_budget = false; i.relevance = 0.0; }),
       Route::hold, ReasonCode::held_budget},
      {"just below the minimum", with([](auto& i) { i.relevance = 0.499; }), Route::hold,
       ReasonCode::held_low_relevance},
      {"relevance not a number", with([&](auto& i) { i.relevance = nan; }), Route::hold,
       ReasonCode::held_low_relevance},
      {"relevance infinite", with([](auto& i) { i.relevance = std::numeric_limits<double>::infinity(); }),
       Route::hold, ReasonCode::held_low_relevance},
      {"low relevance beats requires human",
       with([](auto& i) { i.relevance = 0.1; i.requires_human = true; i.interruption_safe = true; }), Route::hold,
       ReasonCode::held_low_relevance},
      {"relevance equal to the minimum", with([](auto& i) { i.relevance = 0.5; }), Route::agent,
       ReasonCode::delivered_agent},
      {"human, safe to interrupt", with([](auto& i) { i.requires_human = true; i.interruption_safe = true; }),
       Route::human, ReasonCode::interrupted_human},
      {"human, not safe, agent could act", with([](auto& i) { i.requires_human = true; }), Route::hold,
       ReasonCode::held_unsafe_surface},
      {"agent can act", all_met(), Route::agent, ReasonCode::delivered_agent},
      {"nobody can act", with([](auto& i) { i.agent_can_act = false; }), Route::hold, ReasonCode::held_no_action},
  };
  // Each row's decision must match both its route and its reason.
  for (const Case& c : cases) {
    EXPECT_EQ(decide(c.in), (Decision{c.route, c.reason})) << c.name;
  }
}

// Route and reason codes are expected to be dense from zero in the listed order, with names and
// integer codes that round-trip.
TEST(DeliveryDecide, CodesAndWireNames) {
  const std::vector<std::pair<Route, std::string_view>> routes = {
      {Route::agent, "agent"}, {Route::human, "human"}, {Route::hold, "hold"},
      {Route::blocked, "blocked"}, {Route::unavailable, "unavailable"}};
  for (std::size_t i = 0; i < routes.size(); ++i) {
    // The route's numeric value must equal its position: agent 0, human 1, hold 2, blocked 3,
    // unavailable 4.
    EXPECT_EQ(static_cast<int>(routes[i].first), static_cast<int>(i));
    EXPECT_EQ(route_name(routes[i].first), routes[i].second);
    EXPECT_EQ(route_from_name(routes[i].second), routes[i].first);
    EXPECT_EQ(route_from_code(static_cast<std::int64_t>(i)), routes[i].first);
  }
  const std::vector<std::tuple<std::string_view, Route>> reasons = {
      {"delivered_agent", Route::agent},   {"interrupted_human", Route::human}, {"held_low_relevance", Route::hold},
      {"held_stale", Route::hold},         {"held_cooldown", Route::hold},      {"held_muted", Route::hold},
      {"held_budget", Route::hold},        {"held_no_action", Route::hold},     {"held_unsafe_surface", Route::hold},
      {"blocked_policy", Route::blocked},  {"unavailable_policy", Route::unavailable}};
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    // Casting the index relies on reasons being numbered 0 to 10 in this order.
    auto reason = static_cast<ReasonCode>(i);
    EXPECT_EQ(reason_name(reason), std::get<0>(reasons[i]));
    // Each reason belongs to exactly one route, for example held_budget to hold.
    EXPECT_EQ(route_of(reason), std::get<1>(reasons[i]));
    EXPECT_EQ(reason_from_name(std::get<0>(reasons[i])), reason);
    EXPECT_EQ(reason_from_code(static_cast<std::int64_t>(i)), reason);
  }
  // Names are matched exactly, so a capitalised name is rejected.
  EXPECT_FALSE(route_from_name("Agent").has_value());
  // 5 is one past the last route, 11 one past the last reason, and -1 is below the first; all must
  // give no value.
  EXPECT_FALSE(route_from_code(5).has_value());
  EXPECT_FALSE(reason_from_code(11).has_value());
  EXPECT_FALSE(reason_from_code(-1).has_value());
}

}  // namespace
