// Environment variables with their earlier-name fallbacks, and the decimal readings they need.
#include "vesk_daemon/env.h"

#include <cstdlib>

#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/number_argument.h"

namespace vesk_daemon {
namespace {

constexpr std::int64_t kDefaultIdleMs = 300'000;

std::optional<std::string> utf8_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !vesk_base::unicode::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> compat_env_var(std::string_view name) {
  std::string current(name);
  if (auto value = utf8_variable(current)) return value;
  const auto at = current.find("VESK_");
  if (at == std::string::npos) return std::nullopt;
  return utf8_variable(current.replace(at, 5, "QIV_"));
}

// The command line's readings, without their reasons.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  const auto value = cli::signed_argument(text);
  return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  const auto value = cli::unsigned_argument(text);
  return value ? std::optional(*value) : std::nullopt;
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
