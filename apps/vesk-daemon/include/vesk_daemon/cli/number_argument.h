// Whole numbers given on the command line, with the reason one cannot be read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vesk_daemon::cli {

// An optional "+" or "-", then decimal digits, within a signed 64-bit integer.
std::expected<std::int64_t, std::string> signed_argument(std::string_view text);
// An optional "+", then decimal digits, within an unsigned 64-bit integer.
std::expected<std::uint64_t, std::string> unsigned_argument(std::string_view text);

}  // namespace vesk_daemon::cli
