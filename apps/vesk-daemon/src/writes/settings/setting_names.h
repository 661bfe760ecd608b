// The names the settings writes accept and the keys they are stored under: hosted tiers and the
// services of provider credentials.
#pragma once

#include <optional>
#include <string_view>

namespace vesk_daemon::writes::settings {

// The switch key of a hosted tier by its name ("answers", "embeddings", "relations", "profile"),
// letter case included; none for any other name.
std::optional<std::string_view> tier_switch_key(std::string_view tier_name);

// Where a credential of a service goes, or why it is refused.
struct CredentialTarget {
  std::string_view stored_under;  // the credential key; empty when refused
  std::string_view refusal;       // the error sentence; empty when accepted
};
// The target of a credential for `service`, judged with the secret as sent (the device
// credential of the hosted service is recognised by its form).
CredentialTarget credential_target(std::string_view service, std::string_view secret);

// The tier switches that onboarding writes, in the order it writes them.
inline constexpr std::string_view kAnswerSwitch = "answer.enabled";
inline constexpr std::string_view kEmbeddingsSwitch = "embeddings.enabled";
inline constexpr std::string_view kProfileSwitch = "profile.enabled";
inline constexpr std::string_view kRelationsSwitch = "relations.enabled";

inline constexpr std::string_view kCapturePaused = "capture.paused";
inline constexpr std::string_view kInjectionPausedUntil = "injection.paused_until_ms";
inline constexpr std::string_view kOnboardingCompleted = "onboarding.completed_at_ms";

}  // namespace vesk_daemon::writes::settings
