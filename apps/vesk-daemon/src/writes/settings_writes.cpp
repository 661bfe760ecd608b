// Settings, switches and onboarding writes: each stores its values in the config or credential
// table, and the two that change whether capture may run feed the capture state machine after
// the value is stored.
#include "vesk_daemon/writes/settings_writes.h"

#include <array>
#include <string>
#include <utility>

#include "vesk_base/unicode.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_store/config.h"
#include "writes/failed_reply.h"
#include "writes/settings/setting_names.h"

namespace vesk_daemon::writes {
namespace {

using Event = vesk_capture::lifecycle::Event;
namespace names = settings;

constexpr std::string_view switch_text(bool on) { return on ? "true" : "false"; }

template <class Number>
std::string optional_text(const std::optional<Number>& value) {
  return value ? std::to_string(*value) : std::string();
}

bool capturing(const Daemon& daemon) { return daemon.shared->capture.capturing.load(); }

// The limits of the delivery policy a person may set.
constexpr unsigned kMostDailyLimit = 20;
constexpr unsigned kFewestRetryMinutes = 5;
constexpr unsigned kMostRetryMinutes = 1440;
constexpr unsigned kLastHour = 23;

bool policy_valid(const write_ops::SetDeliveryPolicy& op) {
  if (op.daily_limit > kMostDailyLimit) return false;
  if (op.retry_minutes < kFewestRetryMinutes || op.retry_minutes > kMostRetryMinutes) return false;
  // Quiet hours come as a pair or not at all.
  if (op.quiet_start_hour.has_value() != op.quiet_end_hour.has_value()) return false;
  if (op.quiet_start_hour && *op.quiet_start_hour > kLastHour) return false;
  if (op.quiet_end_hour && *op.quiet_end_hour > kLastHour) return false;
  return true;
}

}  // namespace

Response run(Daemon& daemon, write_ops::SetCapture op, std::int64_t now_ms) {
  const std::string value = !op.paused ? "off" : op.until_ms ? std::to_string(*op.until_ms) : "indefinite";
  if (auto stored = daemon.store.config_set(names::kCapturePaused, value, now_ms); !stored) {
    return failed("could not record the pause", stored.error());
  }
  daemon.feed(op.paused ? Event::Kind::Paused : Event::Kind::Resumed);
  return Response::ok(capturing(daemon) ? "capturing" : "stopped");
}

Response run(Daemon& daemon, write_ops::SetInjection op, std::int64_t now_ms) {
  if (auto stored = daemon.store.config_set(vesk_store::config::kInjectionEnabled, switch_text(op.enabled), now_ms);
      !stored) {
    return failed("could not write the switch", stored.error());
  }
  // The end of a timed pause is secondary: the switch itself is what the reply reports.
  (void)daemon.store.config_set(names::kInjectionPausedUntil, optional_text(op.until_ms), now_ms);
  const auto enabled = daemon.store.injection_enabled();
  return Response::ok(enabled && *enabled ? "on" : "off");
}

Response run(Daemon& daemon, write_ops::SetDeliveryPolicy op, std::int64_t now_ms) {
  if (!policy_valid(op)) return Response::error("invalid delivery policy");
  // One transaction: a failed write leaves the whole old policy in force, never half of each.
  const std::array<std::pair<std::string_view, std::string>, 6> values = {{
      {delivery_keys::kHumanEnabled, std::string(switch_text(op.human_enabled))},
      {delivery_keys::kDailyLimit, std::to_string(op.daily_limit)},
      {delivery_keys::kRetryMinutes, std::to_string(op.retry_minutes)},
      {delivery_keys::kReopened, std::string(switch_text(op.reopened_enabled))},
      {delivery_keys::kQuietStartHour, optional_text(op.quiet_start_hour)},
      {delivery_keys::kQuietEndHour, optional_text(op.quiet_end_hour)},
  }};
  if (auto stored = daemon.store.config_set_all(values, now_ms); !stored) {
    return failed("could not write delivery policy", stored.error());
  }
  return Response::ok("delivery policy updated");
}

Response run(Daemon& daemon, write_ops::SetTier op, std::int64_t now_ms) {
  const auto key = names::tier_switch_key(op.name);
  if (!key) return Response::error("no such tier: " + op.name);
  if (auto stored = daemon.store.config_set(*key, switch_text(op.enabled), now_ms); !stored) {
    return failed("could not write the switch", stored.error());
  }
  return Response::ok(op.enabled ? "on" : "off");
}

Response run(Daemon& daemon, write_ops::SetProviderCredential op, std::int64_t now_ms) {
  const auto target = names::credential_target(op.service, op.secret);
  if (!target.refusal.empty()) return Response::error(std::string(target.refusal));
  const std::string_view secret = vesk_base::unicode::trim(op.secret);
  if (secret.empty()) return Response::error("the credential is empty");
  if (auto stored = daemon.store.set_provider_credential(target.stored_under, secret, now_ms); !stored) {
    return failed("could not store the credential", stored.error());
  }
  return Response::ok("saved");
}

Response run(Daemon& daemon, write_ops::CompleteOnboarding op, std::int64_t now_ms) {
  if (auto stored = daemon.store.config_set(names::kOnboardingCompleted, std::to_string(now_ms), now_ms); !stored) {
    return failed("could not record setup", stored.error());
  }
  // Each switch is written on its own: one that fails leaves the others to be set.
  const std::array<std::pair<std::string_view, bool>, 4> switches = {{
      {names::kAnswerSwitch, op.answer_generation},
      {names::kEmbeddingsSwitch, op.embeddings},
      {names::kProfileSwitch, op.profile},
      {names::kRelationsSwitch, op.relations},
  }};
  for (const auto& [key, on] : switches) (void)daemon.store.config_set(key, switch_text(on), now_ms);
  daemon.feed(Event::Kind::SetupComplete);
  return Response::ok(capturing(daemon) ? "capturing" : "not capturing yet");
}

}  // namespace vesk_daemon::writes
