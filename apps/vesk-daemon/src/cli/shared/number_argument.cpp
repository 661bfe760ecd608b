// Whole numbers given on the command line, with the reason one cannot be read.
#include "vesk_daemon/cli/number_argument.h"

#include <limits>
#include <optional>

namespace vesk_daemon::cli {
namespace {

// Only a wholly empty argument gets this message; a lone sign such as "-" or "+" leaves no digits
// and gets kInvalidDigit from digits_value instead.
constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";
constexpr std::string_view kTooSmall = "number too small to fit in target type";

// The value of the digits; none when it does not fit in 64 bits.
std::expected<std::optional<std::uint64_t>, std::string> digits_value(std::string_view digits) {
  // An empty digit run, left after a sign is stripped, is reported as an invalid digit rather than
  // as empty.
  if (digits.empty()) return std::unexpected(std::string(kInvalidDigit));
  std::uint64_t value = 0;
  bool fits = true;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(std::string(kInvalidDigit));
    // After the first overflow the value stops growing but the scan goes on, so a later non-digit
    // still wins: "99999999999999999999x" is an invalid digit, not too large.
    if (fits && (__builtin_mul_overflow(value, 10u, &value) ||
                 __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))) {
      fits = false;
    }
  }
  // An empty optional on the success side means "valid digits, too big"; each caller picks its own
  // too-large or too-small message.
  if (!fits) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::int64_t, std::string> signed_argument(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string(kEmpty));
  // The sign is read before it is stripped, so "-5" is negative and "+5" is not.
  const bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  auto value = digits_value(text);
  if (!value) return std::unexpected(std::move(value.error()));
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (!*value || **value > kMax) return std::unexpected(std::string(kTooLarge));
    return static_cast<std::int64_t>(**value);
  }
  // A negative magnitude may reach kMax + 1, which is 9223372036854775808. That one value maps
  // straight to the int64 minimum, because negating it as an int64 would overflow.
  if (!*value || **value > kMax + 1) return std::unexpected(std::string(kTooSmall));
  return **value == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(**value);
}

std::expected<std::uint64_t, std::string> unsigned_argument(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string(kEmpty));
  // Only '+' is stripped. A leading '-' stays in the digits and fails as an invalid digit, so even
  // "-0" is refused.
  if (text.front() == '+') text.remove_prefix(1);
  auto value = digits_value(text);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::unexpected(std::string(kTooLarge));
  return **value;
}

}  // namespace vesk_daemon::cli
