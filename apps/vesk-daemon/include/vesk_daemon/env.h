#pragma once
// The daemon's environment variables: VESK_ names with their earlier QIV_ fallbacks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_daemon {

// The variable's text; when it is unset or not valid UTF-8, the same name with its first "VESK_"
// replaced by "QIV_". An empty value counts as set.
std::optional<std::string> compat_env_var(std::string_view name);

// VESK_IDLE_SECS as a signed decimal times 1000; 300,000 when unset, unreadable or out of range.
std::int64_t idle_after_ms();

// A signed decimal 64-bit integer: one optional leading "+" or "-", then digits only.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text);

// An unsigned decimal 64-bit integer: one optional leading "+", then digits only.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace vesk_daemon
