#include "redact/placeholder.h"

#include <charconv>
#include <limits>

namespace vesk_answer::redact::placeholder {

void append(std::string& out, std::size_t n) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 24 characters hold any std::size_t
  out.append(kOpen);
  out.append(digits, end);
  out.push_back(']');
}

std::string make(std::size_t n) {
  std::string out;
  out.reserve(kOpen.size() + 8);
  append(out, n);
  return out;
}

std::optional<Found> match_at(std::string_view text) noexcept {
  if (!text.starts_with(kOpen)) return std::nullopt;
  std::size_t i = kOpen.size();
  if (i >= text.size() || text[i] < '1' || text[i] > '9') return std::nullopt;
  std::size_t number = 0;
  bool fits = true;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::size_t>(text[i] - '0');
    if (fits && number <= (kMax - digit) / 10) {
      number = number * 10 + digit;
    } else {
      fits = false;
    }
  }
  if (i >= text.size() || text[i] != ']') return std::nullopt;
  return Found{i + 1, fits ? number : 0};
}

}  // namespace vesk_answer::redact::placeholder
