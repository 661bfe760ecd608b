// The main loop's timers: periods, first runs and the whole-second due test.
#include "main_loop/timers.h"

#include <cassert>

namespace vesk_daemon {

using std::chrono::seconds;

TimerPlan timer_plan(LoopTimer timer, seconds profile_first) {
  switch (timer) {
    case LoopTimer::growth: return {seconds(1800), seconds(1800)};
    case LoopTimer::hourly: return {seconds(3600), seconds(20)};
    case LoopTimer::relate: return {seconds(60), seconds(30)};
    case LoopTimer::rebuild: return {seconds(900), seconds(900)};
    case LoopTimer::learning: return {seconds(21600), seconds(300)};
    case LoopTimer::profile: return {seconds(21600), profile_first};
    case LoopTimer::gc: return {seconds(300), seconds(300)};
  }
  assert(false && "every timer has a plan");
  return {seconds(3600), seconds(3600)};
}

LoopTimers::LoopTimers(Instant started, seconds profile_first) : started_(started), profile_first_(profile_first) {
  for (std::size_t i = 0; i < kLoopTimerCount; ++i) {
    const TimerPlan plan = timer_plan(static_cast<LoopTimer>(i), profile_first_);
    // A first run later than the period (never planned) simply waits for its own delay.
    last_[i] = started - (plan.period - plan.first);
  }
}

bool LoopTimers::due(LoopTimer timer, Instant now) const {
  const auto index = static_cast<std::size_t>(timer);
  const auto elapsed = std::chrono::duration_cast<seconds>(now - last_[index]);
  return elapsed >= timer_plan(timer, profile_first_).period;
}

void LoopTimers::reset(LoopTimer timer, Instant now) { last_[static_cast<std::size_t>(timer)] = now; }

}  // namespace vesk_daemon
