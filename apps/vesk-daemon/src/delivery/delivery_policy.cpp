// The delivery policy read from the settings table, and its version text.
#include "vesk_daemon/delivery_policy.h"

#include <limits>

#include "vesk_base/try.h"
#include "vesk_daemon/env.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_store/config.h"
#include "vesk_store/store.h"

namespace vesk_daemon {
namespace {

// The engine's suffix is appended to this prefix to make the version text.
constexpr std::string_view kPolicyVersionPrefix = "delivery-v1+";

// An unsigned decimal that fits the type; none for anything else, a blank value included.
template <typename Unsigned>
std::optional<Unsigned> parse_within(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto parsed = parse_unsigned_decimal(*value);
  // A value above the type's maximum counts as absent. For example, "300" for std::uint8_t
  // (maximum 255) gives none, so the default applies.
  if (!parsed || *parsed > std::numeric_limits<Unsigned>::max()) return std::nullopt;
  return static_cast<Unsigned>(*parsed);
}

}  // namespace

// Each key is read in turn, and the first store failure aborts the whole read. Absent or unusable
// limits fall back to a default-constructed DeliveryPolicy's values. The switches go through
// switched_on.
vesk_store::Result<DeliveryPolicy> delivery_policy(vesk_store::StoreReader& store) {
  namespace keys = delivery_keys;
  using vesk_store::config::switched_on;
  const DeliveryPolicy defaults;
  DeliveryPolicy policy;
  policy.human_enabled = switched_on(VESK_TRY(store.config_get(keys::kHumanEnabled)));
  policy.daily_limit =
      parse_within<std::uint8_t>(VESK_TRY(store.config_get(keys::kDailyLimit))).value_or(defaults.daily_limit);
  policy.retry_minutes =
      parse_within<std::uint16_t>(VESK_TRY(store.config_get(keys::kRetryMinutes))).value_or(defaults.retry_minutes);
  policy.reopened_enabled = switched_on(VESK_TRY(store.config_get(keys::kReopened)));
  // The quiet hours have no default, so an absent or unusable value leaves them unset. Any value
  // from 0 to 255 passes here.
  policy.quiet_start_hour = parse_within<std::uint8_t>(VESK_TRY(store.config_get(keys::kQuietStartHour)));
  policy.quiet_end_hour = parse_within<std::uint8_t>(VESK_TRY(store.config_get(keys::kQuietEndHour)));
  return policy;
}

// The result is always the fixed prefix followed directly by whatever suffix the engine returns. A
// failure to read the suffix propagates.
vesk_store::Result<std::string> policy_version(vesk_engine_store::EngineStore& engine) {
  std::string version(kPolicyVersionPrefix);
  version += VESK_TRY(engine.policy_version_suffix());
  return version;
}

}  // namespace vesk_daemon
