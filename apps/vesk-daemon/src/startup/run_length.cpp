// The length of a daemon run and its deadline on the monotonic clock.
#include "startup/run_length.h"

#include <fmt/format.h>

#include "vesk_daemon/env.h"

namespace vesk_daemon {

std::optional<std::uint64_t> run_length_seconds(std::span<const std::string> args) {
  if (args.empty()) return std::nullopt;
  return parse_unsigned_decimal(args.front());
}

std::chrono::steady_clock::time_point run_deadline(std::chrono::steady_clock::time_point now, std::uint64_t seconds) {
  using Clock = std::chrono::steady_clock;
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
  if (room < 0 || seconds >= static_cast<std::uint64_t>(room)) return Clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

std::string run_length_suffix(std::optional<std::uint64_t> seconds) {
  return seconds ? fmt::format(" for {}s", *seconds) : std::string(" until killed");
}

}  // namespace vesk_daemon
