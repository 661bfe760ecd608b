// The reason texts of the user's deliveries and their receipt codes.
#include "socket/interjections/receipt_reasons.h"

#include <array>
#include <utility>

namespace vesk_daemon::socket::receipt_reason {
namespace {

// Ten texts map to codes 1 to 10. kOtherReason and kHeldByLearnedSwitch have no text here, so no
// text maps to them except by the fallback.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 10> kByText{{
    {"delivered_agent", kDeliveredAgent},
    {"interrupted_human", kInterruptedHuman},
    {"held_low_relevance", kHeldLowRelevance},
    {"held_stale", kHeldStale},
    {"held_cooldown", kHeldCooldown},
    {"held_muted", kHeldMuted},
    {"held_budget", kHeldBudget},
    {"held_unsafe_surface", kHeldUnsafeSurface},
    {"held_no_action", kHeldNoAction},
    {"blocked_policy", kBlockedPolicy},
}};

}  // namespace

// A linear, exact and case-sensitive match: "held_muted" gives 6, while "Held_Muted" or "" gives
// kOtherReason (11).
std::int64_t of_text(std::string_view reason) {
  for (const auto& [text, code] : kByText) {
    if (text == reason) return code;
  }
  return kOtherReason;
}

}  // namespace vesk_daemon::socket::receipt_reason
