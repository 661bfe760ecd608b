#pragma once
// Why a capture, or part of one, was not kept. Carried as its one-byte index; the text is what
// the reason column of capture_skip_counts stores. 255 is the privacy rules' "allowed" and is
// never a SkipReason.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_store::archive {

enum class SkipReason : std::uint8_t {
  blocklist_app = 0,
  blocklist_title = 1,
  blocklist_url = 2,
  blocklist_window_present = 3,
  blocklist_display_skip = 4,
  secure_field = 5,
  private_browsing = 6,
  policy_unavailable = 7,
  unchanged = 8,
  ocr_backpressure = 9,
  idle_stopped = 10,
  locked = 11,
  permission_missing = 12,
  secret_detected = 13,
};

inline constexpr std::size_t skip_reason_count = 14;

// The index that means "allowed" wherever a SkipReason index is returned.
inline constexpr std::uint8_t skip_allowed = 255;

namespace detail {
inline constexpr std::array<std::string_view, skip_reason_count> skip_reason_texts = {
    "blocklist_app",    "blocklist_title",    "blocklist_url",       "blocklist_window_present",
    "blocklist_display_skip", "secure_field", "private_browsing",    "policy_unavailable",
    "unchanged",        "ocr_backpressure",   "idle_stopped",        "locked",
    "permission_missing", "secret_detected",
};
}  // namespace detail

constexpr std::uint8_t index_of(SkipReason reason) noexcept { return static_cast<std::uint8_t>(reason); }

// The stored text of a reason: "blocklist_app", ..., "secret_detected". A value outside the
// enumeration gives "" (which the table refuses).
constexpr std::string_view text_of(SkipReason reason) noexcept {
  return index_of(reason) < skip_reason_count ? detail::skip_reason_texts[index_of(reason)] : std::string_view{};
}

// The reason of an index; none for 14..255 (255 being "allowed").
constexpr std::optional<SkipReason> skip_reason_from_index(std::uint8_t index) noexcept {
  if (index >= skip_reason_count) return std::nullopt;
  return static_cast<SkipReason>(index);
}

// Exact, case-sensitive match against the stored texts.
constexpr std::optional<SkipReason> parse_skip_reason(std::string_view text) noexcept {
  for (std::size_t i = 0; i < skip_reason_count; ++i) {
    if (detail::skip_reason_texts[i] == text) return static_cast<SkipReason>(i);
  }
  return std::nullopt;
}

}  // namespace vesk_store::archive
