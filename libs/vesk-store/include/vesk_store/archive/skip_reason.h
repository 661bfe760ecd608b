#pragma once
// Why a capture, or part of one, was not kept. Carried as its one-byte index; the text is what
// the reason column of capture_skip_counts stores. 255 is the privacy rules' "allowed" and is
// never a SkipReason.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vesk_base/enum_table.h"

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

// The stored texts of the reasons (the reason column of capture_skip_counts); matched exactly and
// case-sensitively.
inline constexpr auto skip_reasons = vesk_base::enum_table<SkipReason>({
    {SkipReason::blocklist_app, "blocklist_app"},
    {SkipReason::blocklist_title, "blocklist_title"},
    {SkipReason::blocklist_url, "blocklist_url"},
    {SkipReason::blocklist_window_present, "blocklist_window_present"},
    {SkipReason::blocklist_display_skip, "blocklist_display_skip"},
    {SkipReason::secure_field, "secure_field"},
    {SkipReason::private_browsing, "private_browsing"},
    {SkipReason::policy_unavailable, "policy_unavailable"},
    {SkipReason::unchanged, "unchanged"},
    {SkipReason::ocr_backpressure, "ocr_backpressure"},
    {SkipReason::idle_stopped, "idle_stopped"},
    {SkipReason::locked, "locked"},
    {SkipReason::permission_missing, "permission_missing"},
    {SkipReason::secret_detected, "secret_detected"},
});
static_assert(skip_reasons.size() == skip_reason_count);

constexpr std::uint8_t index_of(SkipReason reason) noexcept { return static_cast<std::uint8_t>(reason); }

// The reason of an index; none for 14..255 (255 being "allowed").
constexpr std::optional<SkipReason> skip_reason_from_index(std::uint8_t index) noexcept {
  if (index >= skip_reason_count) return std::nullopt;
  return static_cast<SkipReason>(index);
}

}  // namespace vesk_store::archive
