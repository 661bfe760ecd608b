// The main loop's timers: first runs after start, periods, and whole-second comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "main_loop/timers.h"

namespace vesk_daemon {
namespace {

using namespace std::chrono_literals;
using Instant = LoopTimers::Instant;

const Instant kStart = Instant{} + 1000h;

struct TimerCase {
  std::string name;
  LoopTimer timer;
  std::chrono::seconds first;
  std::chrono::seconds period;
};

const std::vector<TimerCase> kCases = {
    {"growth", LoopTimer::growth, 1800s, 1800s},    {"hourly", LoopTimer::hourly, 20s, 3600s},
    {"relate", LoopTimer::relate, 30s, 60s},        {"rebuild", LoopTimer::rebuild, 900s, 900s},
    {"learning", LoopTimer::learning, 300s, 21600s}, {"profile", LoopTimer::profile, 4h, 21600s},
    {"gc", LoopTimer::gc, 300s, 300s},
};

TEST(LoopTimers, EachTimerFirstRunsAtItsOffsetThenEveryPeriodAfterItsReset) {
  for (const auto& c : kCases) {
    LoopTimers timers(kStart, 4h);
    EXPECT_FALSE(timers.due(c.timer, kStart)) << c.name;
    EXPECT_FALSE(timers.due(c.timer, kStart + c.first - 1ms)) << c.name << ": a fraction short is not due";
    EXPECT_TRUE(timers.due(c.timer, kStart + c.first)) << c.name;

    // Work that ran late moves the next run with it.
    const Instant ran_at = kStart + c.first + 7s;
    timers.reset(c.timer, ran_at);
    EXPECT_FALSE(timers.due(c.timer, ran_at + c.period - 1s)) << c.name;
    EXPECT_TRUE(timers.due(c.timer, ran_at + c.period)) << c.name;
  }
}

TEST(LoopTimers, ProfileDelayIsTheFirstRunWhateverItsLength) {
  for (const std::chrono::seconds delay : {600s, std::chrono::seconds(6h - 1s), std::chrono::seconds(6h)}) {
    LoopTimers timers(kStart, delay);
    EXPECT_FALSE(timers.due(LoopTimer::profile, kStart + delay - 1s)) << delay.count();
    EXPECT_TRUE(timers.due(LoopTimer::profile, kStart + delay)) << delay.count();
  }
}

TEST(LoopTimers, ResettingOneTimerLeavesTheOthers) {
  LoopTimers timers(kStart, 600s);
  timers.reset(LoopTimer::gc, kStart + 10s);
  EXPECT_TRUE(timers.due(LoopTimer::hourly, kStart + 20s));
  EXPECT_FALSE(timers.due(LoopTimer::gc, kStart + 300s));
  EXPECT_TRUE(timers.due(LoopTimer::gc, kStart + 310s));
}

}  // namespace
}  // namespace vesk_daemon
