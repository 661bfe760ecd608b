#pragma once
// Why a capture segment was closed; the text is what segments.closed_reason stores.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_store::archive {

enum class CloseReason : std::uint8_t { rotate, display_lost, idle_stop, lock, sleep, shutdown };

inline constexpr std::array<std::string_view, 6> close_reason_texts = {
    "rotate", "display_lost", "idle_stop", "lock", "sleep", "shutdown",
};

// The stored text; a value outside the enumeration gives "" (which the table refuses).
constexpr std::string_view text_of(CloseReason reason) noexcept {
  const auto i = static_cast<std::size_t>(reason);
  return i < close_reason_texts.size() ? close_reason_texts[i] : std::string_view{};
}

// Exact, case-sensitive match against the stored texts.
constexpr std::optional<CloseReason> parse_close_reason(std::string_view text) noexcept {
  for (std::size_t i = 0; i < close_reason_texts.size(); ++i) {
    if (close_reason_texts[i] == text) return static_cast<CloseReason>(i);
  }
  return std::nullopt;
}

}  // namespace vesk_store::archive
