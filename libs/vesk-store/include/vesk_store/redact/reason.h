#pragma once
// Why a frame's pixels were removed; the text is what frames.redaction_reason stores.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_store::redact {

enum class RedactionReason : std::uint8_t { retention, budget, blocklist_retro, user, policy_unavailable };

inline constexpr std::array<std::string_view, 5> redaction_reason_texts = {
    "retention", "budget", "blocklist_retro", "user", "policy_unavailable",
};

// The stored text; a value outside the enumeration gives "" (which the table refuses).
constexpr std::string_view text_of(RedactionReason reason) noexcept {
  const auto i = static_cast<std::size_t>(reason);
  return i < redaction_reason_texts.size() ? redaction_reason_texts[i] : std::string_view{};
}

// Exact, case-sensitive match against the stored texts.
constexpr std::optional<RedactionReason> parse_redaction_reason(std::string_view text) noexcept {
  for (std::size_t i = 0; i < redaction_reason_texts.size(); ++i) {
    if (redaction_reason_texts[i] == text) return static_cast<RedactionReason>(i);
  }
  return std::nullopt;
}

}  // namespace vesk_store::redact
