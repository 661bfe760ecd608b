// Environment variables with their earlier-name fallbacks, and the decimal readings they need.
#include "vesk_daemon/env.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "vesk_base/unicode.h"

namespace vesk_daemon {
namespace {

constexpr std::int64_t kDefaultIdleMs = 300'000;

std::optional<std::string> utf8_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !vesk_base::unicode::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Digits only (no sign, no blank), as an unsigned value; none on anything else or overflow.
std::optional<std::uint64_t> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> compat_env_var(std::string_view name) {
  std::string current(name);
  if (auto value = utf8_variable(current)) return value;
  const auto at = current.find("VESK_");
  if (at == std::string::npos) return std::nullopt;
  return utf8_variable(current.replace(at, 5, "QIV_"));
}

std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto magnitude = digits(text);
  if (!magnitude) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (*magnitude > kMax + 1) return std::nullopt;
    return *magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return digits(text);
}

std::int64_t idle_after_ms() {
  auto text = compat_env_var("VESK_IDLE_SECS");
  if (!text) return kDefaultIdleMs;
  auto secs = parse_signed_decimal(*text);
  // A value whose milliseconds do not fit is read as unreadable.
  std::int64_t ms = 0;
  if (!secs || __builtin_mul_overflow(*secs, std::int64_t{1000}, &ms)) return kDefaultIdleMs;
  return ms;
}

}  // namespace vesk_daemon
