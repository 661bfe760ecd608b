#pragma once
// Every code of delivery decisions, in one place. There are two numberings, and both are stored in
// the delivery database and must never change: the delivery rule's routes and reasons (its
// decisions, named on the control protocol), and the receipts' routes (what became of a transition
// afterwards). Reason codes share one column: the rule's 0 to 10, and the daemon's own from 12 on.

#include <cstdint>

namespace vesk_types::delivery {

// Where the delivery rule sends something worth telling.
enum class Route : std::uint8_t {
  agent = 0,
  human = 1,
  hold = 2,
  blocked = 3,
  unavailable = 4,  // never written as a receipt
};

// Why the delivery rule decided so.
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

// The route of a receipt: a numbering of its own, not the rule's `Route`.
enum class ReceiptRoute : std::uint8_t {
  held = 0,             // not delivered (with or without a time to try again)
  delivered_agent = 1,  // delivered to the coding agent
  delivered_human = 2,  // delivered to the user
  offered = 3,          // delivered and not yet confirmed
};

// The daemon's reason codes for delivering a package. A package delivery with either one is an
// offer awaiting confirmation: its transitions get `offered` receipts.
inline constexpr std::int64_t kReasonAgentContext = 12;   // an agent context
inline constexpr std::int64_t kReasonHumanDelivery = 13;  // a package shown to the user

}  // namespace vesk_types::delivery
