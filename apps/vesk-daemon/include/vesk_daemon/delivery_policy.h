#pragma once
// The user's policy for proactive interjections, read from the "delivery." settings, and the
// version text that names the policy deciding a delivery.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_store/error.h"

namespace vesk_store {
class StoreReader;
}
namespace vesk_engine_store {
class EngineStore;
}

namespace vesk_daemon {

// The settings of the policy, in the order they are read.
namespace delivery_keys {
inline constexpr std::string_view kHumanEnabled = "delivery.human.enabled";
inline constexpr std::string_view kDailyLimit = "delivery.human.daily_limit";
inline constexpr std::string_view kRetryMinutes = "delivery.hold.retry_minutes";
inline constexpr std::string_view kReopened = "delivery.human.reopened";
inline constexpr std::string_view kQuietStartHour = "delivery.human.quiet_start_hour";
inline constexpr std::string_view kQuietEndHour = "delivery.human.quiet_end_hour";
}  // namespace delivery_keys

struct DeliveryPolicy {
  bool human_enabled = true;
  std::uint8_t daily_limit = 2;
  std::uint16_t retry_minutes = 60;
  bool reopened_enabled = true;
  // Hours are not range-checked here: the write that stores them validates them.
  std::optional<std::uint8_t> quiet_start_hour;
  std::optional<std::uint8_t> quiet_end_hour;

  bool operator==(const DeliveryPolicy&) const = default;
};

// The stored policy with each missing or unreadable value at its default; the first failed read
// is returned at once and the keys after it are not read.
vesk_store::Result<DeliveryPolicy> delivery_policy(vesk_store::StoreReader& store);

// "delivery-v1+" followed by the learned switches' fingerprint ("base" when none is set).
vesk_store::Result<std::string> policy_version(vesk_engine_store::EngineStore& engine);

}  // namespace vesk_daemon
