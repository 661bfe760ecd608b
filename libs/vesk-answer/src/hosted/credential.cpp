// The device credential and signed-token forms.

#include "vesk_answer/hosted/credential.h"

#include <algorithm>

namespace vesk_answer::hosted {
namespace {

// These are ASCII letters, digits, '_' and '-'. Any other byte, including padding or non-ASCII,
// fails the part.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_token_part(std::string_view part, std::size_t min, std::size_t max) {
  return part.size() >= min && part.size() <= max && std::ranges::all_of(part, is_token_char);
}

}  // namespace

// Only the prefixed device form is registered; signed tokens are sent as they are.
bool needs_registration(std::string_view credential) noexcept { return credential.starts_with(kDevicePrefix); }

bool is_device_credential(std::string_view text) noexcept {
  // The device form is the prefix and exactly 64 lowercase hex digits; capitals fail.
  if (text.starts_with(kDevicePrefix)) {
    const std::string_view digits = text.substr(kDevicePrefix.size());
    return digits.size() == 64 &&
           std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
  // Otherwise there must be exactly two dots. The part before the first must be kSignedTokenTag,
  // the middle part 16 to 128 token characters, and the last part exactly 43.
  const auto first = text.find('.');
  if (first == std::string_view::npos) return false;
  const auto second = text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return false;
  return text.substr(0, first) == kSignedTokenTag && is_token_part(text.substr(first + 1, second - first - 1), 16, 128) &&
         is_token_part(text.substr(second + 1), 43, 43);
}

}  // namespace vesk_answer::hosted
