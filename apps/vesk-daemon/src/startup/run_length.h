// How long a daemon run lasts: until killed, or a whole number of seconds given as its argument.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vesk_daemon {

// The seconds of a timed run: the first argument as an unsigned decimal ("+30" is 30); none for
// no argument or any other text.
std::optional<std::uint64_t> run_length_seconds(std::span<const std::string> args);

// `seconds` after `now`, or the clock's last instant when that cannot be represented.
std::chrono::steady_clock::time_point run_deadline(std::chrono::steady_clock::time_point now, std::uint64_t seconds);

// " for {}s" or " until killed", the end of the running line.
std::string run_length_suffix(std::optional<std::uint64_t> seconds);

}  // namespace vesk_daemon
