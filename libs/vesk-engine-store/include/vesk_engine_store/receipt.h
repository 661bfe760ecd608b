#pragma once
// Delivery receipts: one routing decision about a semantic transition (or, negated, a plain node).
// The newest receipt of a transition is its current delivery state.

#include <cstdint>
#include <optional>
#include <string>

namespace vesk_engine_store {

// Receipt routes, a code space of their own (the delivery rule's routes are different codes).
inline constexpr std::uint8_t ROUTE_HELD = 0;
inline constexpr std::uint8_t ROUTE_DELIVERED_AGENT = 1;
inline constexpr std::uint8_t ROUTE_DELIVERED_HUMAN = 2;
inline constexpr std::uint8_t ROUTE_OFFERED = 3;

// The only reason codes this store interprets: a package delivery with one of them is an offer
// awaiting confirmation rather than a finished delivery. Every other code is stored as given.
inline constexpr std::int64_t REASON_AGENT_CONTEXT = 12;
inline constexpr std::int64_t REASON_HUMAN_DELIVERY = 13;

struct Receipt {
  std::int64_t transition_id = 0;
  std::uint8_t route = ROUTE_HELD;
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

}  // namespace vesk_engine_store
