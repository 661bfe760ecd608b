// The reason codes of the receipts that interjections and the user's deliveries write, and the
// code of each reason text the application sends.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk_daemon::socket::receipt_reason {

inline constexpr std::int64_t kDeliveredAgent = 1;
inline constexpr std::int64_t kInterruptedHuman = 2;
inline constexpr std::int64_t kHeldLowRelevance = 3;
inline constexpr std::int64_t kHeldStale = 4;
inline constexpr std::int64_t kHeldCooldown = 5;
inline constexpr std::int64_t kHeldMuted = 6;
inline constexpr std::int64_t kHeldBudget = 7;
inline constexpr std::int64_t kHeldUnsafeSurface = 8;
inline constexpr std::int64_t kHeldNoAction = 9;
inline constexpr std::int64_t kBlockedPolicy = 10;
inline constexpr std::int64_t kOtherReason = 11;
// Interrupting would be safe, but the learned switch of the item's class holds it back.
inline constexpr std::int64_t kHeldByLearnedSwitch = 14;

// The code of an exact reason text; kOtherReason for any other text.
std::int64_t of_text(std::string_view reason);

}  // namespace vesk_daemon::socket::receipt_reason
