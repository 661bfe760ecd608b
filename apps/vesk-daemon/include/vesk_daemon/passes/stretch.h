// A stretch of main-loop work: how long a pass with much to write may hold the loop in one turn
// before it yields and goes on at the next.
#pragma once

#include <chrono>
#include <functional>

namespace vesk_daemon {

inline constexpr std::chrono::milliseconds kStretch{200};

// True once `length` has passed since the call; the work asks it between two steps.
inline std::function<bool()> stretch_spent(std::chrono::milliseconds length = kStretch) {
  const auto until = std::chrono::steady_clock::now() + length;
  return [until] { return std::chrono::steady_clock::now() >= until; };
}

}  // namespace vesk_daemon
