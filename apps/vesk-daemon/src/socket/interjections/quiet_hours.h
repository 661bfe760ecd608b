// Whether the user's local hour falls in their quiet hours, which may wrap past midnight.
#pragma once

#include <cstdint>

#include "vesk_daemon/delivery_policy.h"

namespace vesk_daemon::socket {

// Quiet from the start hour up to (not including) the end hour; a start after the end wraps past
// midnight; equal hours, or either missing, are never quiet.
constexpr bool quiet_at(const DeliveryPolicy& policy, std::uint8_t local_hour) {
  if (!policy.quiet_start_hour || !policy.quiet_end_hour) return false;
  const std::uint8_t start = *policy.quiet_start_hour;
  const std::uint8_t end = *policy.quiet_end_hour;
  if (start < end) return start <= local_hour && local_hour < end;
  if (start > end) return local_hour >= start || local_hour < end;
  return false;
}

}  // namespace vesk_daemon::socket
