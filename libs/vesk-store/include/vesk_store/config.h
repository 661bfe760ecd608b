#pragma once
// Names and conventions of the settings and credentials kept in the main database.

#include <optional>
#include <string>
#include <string_view>

namespace vesk_store::config {

// Switches the agent-context injection; on unless exactly "false".
inline constexpr std::string_view kInjectionEnabled = "injection.enabled";

// Set when onboarding was completed; any value counts, a missing key means setup is not finished.
inline constexpr std::string_view kOnboardingCompletedAt = "onboarding.completed_at_ms";

// The one value that switches a feature off; a missing key means the feature's default.
inline constexpr std::string_view kOff = "false";

// A switch read from a stored value whose default is on.
inline bool switched_on(const std::optional<std::string>& value) { return !value || *value != kOff; }

// The services whose secrets are kept as provider credentials.
namespace service {
inline constexpr std::string_view kAnswerProvider = "vesk.answer.provider";
inline constexpr std::string_view kEmbedProvider = "vesk.embed.provider";
inline constexpr std::string_view kRelateProvider = "vesk.relate.provider";
inline constexpr std::string_view kServiceAccess = "vesk.service.access";
}  // namespace service

}  // namespace vesk_store::config
