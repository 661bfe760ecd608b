#pragma once
// The placeholder text "[redacted:N]": making one, and recognising one inside a text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_answer::redact::placeholder {

inline constexpr std::string_view kOpen = "[redacted:";

// Appends "[redacted:N]" to `out`.
void append(std::string& out, std::size_t n);

std::string make(std::size_t n);

struct Found {
  std::size_t length;  // bytes of the whole placeholder
  std::size_t number;  // N; 0 when it does not fit a std::size_t
};

// Whether `text` begins with a placeholder: kOpen, a decimal number without leading zeros (so not
// 0), and a closing bracket. The closing bracket keeps "[redacted:1]" from being a prefix of
// "[redacted:10]".
std::optional<Found> match_at(std::string_view text) noexcept;

}  // namespace vesk_answer::redact::placeholder
