// The main loop's timers: when each piece of periodic work is next due.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vesk_daemon {

enum class LoopTimer : std::uint8_t { growth, hourly, relate, rebuild, learning, profile, gc };
inline constexpr std::size_t kLoopTimerCount = 7;

struct TimerPlan {
  std::chrono::seconds period;
  std::chrono::seconds first;  // after the timers are set at start-up
};

// Period and first run of each timer but the profile's, whose first run comes from the age of the
// newest stored profile.
TimerPlan timer_plan(LoopTimer timer, std::chrono::seconds profile_first);

// Monotonic instants; a timer is due once the whole seconds since it was last set reach its period.
// The first run is arranged by setting each timer as far in the past as its period exceeds its
// first delay, so wall-clock changes never move a timer.
class LoopTimers {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  LoopTimers(Instant started, std::chrono::seconds profile_first);

  bool due(LoopTimer timer, Instant now) const;
  void reset(LoopTimer timer, Instant now);
  Instant started() const { return started_; }

 private:
  Instant started_;
  std::chrono::seconds profile_first_;
  std::array<Instant, kLoopTimerCount> last_{};
};

}  // namespace vesk_daemon
