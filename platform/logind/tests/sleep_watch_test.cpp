// The sleep watcher: the clock-gap fallback with a clock the test moves, logind's signal on a
// private message bus, and a clean stop.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vesk_platform/sleep_watch.h"
#include "vesk_testing/private_bus.h"
#include "vesk_testing/wait.h"

namespace vesk_platform::sleep_watch {
namespace {

using namespace std::chrono_literals;
using vesk_testing::BusConnection;
using Clock = std::chrono::steady_clock;

// Collects what the watcher delivers, for the test thread to wait on.
class Inbox {
 public:
  Handler handler() {
    return [this](Signal s) {
      std::lock_guard lock(mutex_);
      signals_.push_back(s);
      cv_.notify_all();
    };
  }
  // Waits until at least n signals arrived (or the time is up) and returns all so far. The limit
  // only bounds a failing test.
  std::vector<Signal> wait_for(std::size_t n, std::chrono::milliseconds limit = 60s) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return signals_.size() >= n; });
    return signals_;
  }
  std::vector<Signal> now() {
    std::lock_guard lock(mutex_);
    return signals_;
  }

 private:
  // Guards signals_.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Signal> signals_;
};

TEST(SleepWatchGap, OnlyMoreThanTheThresholdCounts) {
  struct Case {
    std::int64_t previous, current;
    bool slept;
  };
  const Case cases[] = {
      {0, 10'000'000'000, false},  {0, 10'000'000'001, true},   {5, 5, false},
      {100, 0, false},             {-20'000'000'000, 1, true},  {0, 9'999'999'999, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slept_between(c.previous, c.current), c.slept) << c.previous << " -> " << c.current;
  }
}

TEST(SleepWatchGap, SuspendedTimeNeverRunsBackwards) {
  const std::int64_t first = suspended_ns();
  EXPECT_GE(first, -1'000'000);  // two clock reads apart, never meaningfully negative
  std::this_thread::sleep_for(20ms);
  EXPECT_LT(suspended_ns() - first, 1'000'000'000);  // awake time is not counted
}

// Waits until the watcher has read the clock twice since now: the first of those readings has then
// been compared and anything it caused delivered.
bool read_twice_more(const FakeClock& clock) {
  const std::uint64_t seen = clock.reads();
  return vesk_testing::wait_until([&] { return clock.reads() >= seen + 2; });
}

Options clock_only(const FakeClock& clock) {
  Options options;
  options.use_logind = false;
  options.interval = 2ms;
  options.clock = clock.reader();
  return options;
}

TEST(SleepWatchClock, AGapSendsSleepThenWake) {
  FakeClock clock;
  Inbox inbox;
  auto watcher = start(inbox.handler(), clock_only(clock));
  ASSERT_TRUE(watcher.has_value());
  ASSERT_TRUE(vesk_testing::wait_until([&] { return (*watcher)->method() == Method::clock_gap; }));

  clock.advance(10'000'000'000);  // exactly the threshold: nothing
  ASSERT_TRUE(read_twice_more(clock));  // the reading after the change has been judged
  EXPECT_TRUE(inbox.now().empty());

  clock.advance(10'000'000'001);
  EXPECT_EQ(inbox.wait_for(2), (std::vector<Signal>{Signal::sleeping, Signal::woke}));

  clock.advance(-30'000'000'000);  // backwards: no gap
  ASSERT_TRUE(read_twice_more(clock));
  clock.advance(30'000'000'000);  // back to where it was: a gap seen from the earlier reading
  EXPECT_EQ(inbox.wait_for(4).size(), 4U);
}

TEST(SleepWatchClock, AThrowingHandlerDoesNotStopTheWatcher) {
  FakeClock clock;
  std::atomic<int> calls{0};
  auto watcher = start(
      [&](Signal) {
        ++calls;
        throw std::runtime_error("receiver gone");
      },
      clock_only(clock));
  ASSERT_TRUE(watcher.has_value());
  ASSERT_TRUE(vesk_testing::wait_until([&] { return (*watcher)->method() == Method::clock_gap; }));
  clock.advance(11'000'000'000);
  EXPECT_TRUE(vesk_testing::wait_until([&] { return calls.load() == 2; }));
  clock.advance(11'000'000'000);
  EXPECT_TRUE(vesk_testing::wait_until([&] { return calls.load() == 4; }));
}

TEST(SleepWatchClock, StopsAtOnceWhenDropped) {
  Options options;
  options.use_logind = false;
  options.interval = 60s;
  auto watcher = start([](Signal) {}, options);
  ASSERT_TRUE(watcher.has_value());
  const auto begin = Clock::now();
  watcher->reset();
  EXPECT_LT(Clock::now() - begin, 1s);
}

TEST(SleepWatchClock, WithoutABusFallsBackToTheClock) {
  FakeClock clock;
  Inbox inbox;
  Options options = clock_only(clock);
  options.use_logind = true;
  options.bus_address = "unix:path=/nonexistent/vesk/bus";
  auto watcher = start(inbox.handler(), options);
  ASSERT_TRUE(watcher.has_value());
  EXPECT_TRUE(vesk_testing::wait_until([&] { return (*watcher)->method() == Method::clock_gap; }));
  clock.advance(10'000'000'001);
  EXPECT_EQ(inbox.wait_for(2).size(), 2U);
}

// A stand-in for logind that owns its name and sends PrepareForSleep when asked.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address) : connection_(address) {
    if (!connection_.connected()) return;
    ok_ = sd_bus_request_name(connection_.get(), "org.freedesktop.login1", 0) >= 0;
    connection_.serve(
        [this] {
          std::vector<bool> pending;
          {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
          }
          for (bool going_down : pending) {
            const int value = going_down ? 1 : 0;
            sd_bus_emit_signal(connection_.get(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "PrepareForSleep", "b", value);
          }
          sd_bus_flush(connection_.get());
        },
        5'000);
  }
  bool ok() const { return ok_; }
  void prepare_for_sleep(bool going_down) {
    std::lock_guard lock(mutex_);
    pending_.push_back(going_down);
  }

 private:
  // Guards pending_, filled by the test and drained by the bus thread.
  std::mutex mutex_;
  std::vector<bool> pending_;
  bool ok_ = false;
  BusConnection connection_;  // last: its thread stops before the rest goes
};

class SleepWatchLogind : public vesk_testing::PrivateBusTest {
 protected:
  Options on_bus() {
    Options options;
    options.bus_address = bus_->address();
    options.interval = 2ms;
    options.clock = clock_.reader();
    return options;
  }
  FakeClock clock_;
};

TEST_F(SleepWatchLogind, PrepareForSleepSendsSleepAndWake) {
  FakeLogind logind(bus_->address());
  ASSERT_TRUE(logind.ok());
  Inbox inbox;
  auto watcher = start(inbox.handler(), on_bus());
  ASSERT_TRUE(watcher.has_value());
  ASSERT_TRUE(vesk_testing::wait_until([&] { return (*watcher)->method() == Method::logind; }));

  logind.prepare_for_sleep(true);
  EXPECT_EQ(inbox.wait_for(1), (std::vector<Signal>{Signal::sleeping}));
  logind.prepare_for_sleep(false);
  EXPECT_EQ(inbox.wait_for(2), (std::vector<Signal>{Signal::sleeping, Signal::woke}));

  // While logind speaks, the clock is not consulted.
  clock_.advance(20'000'000'000);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(inbox.now().size(), 2U);

  const auto begin = Clock::now();
  watcher->reset();
  EXPECT_LT(Clock::now() - begin, 1s);
}

TEST_F(SleepWatchLogind, ABusWithoutLogindFallsBackToTheClock) {
  Inbox inbox;
  auto watcher = start(inbox.handler(), on_bus());
  ASSERT_TRUE(watcher.has_value());
  EXPECT_TRUE(vesk_testing::wait_until([&] { return (*watcher)->method() == Method::clock_gap; }));
}

TEST_F(SleepWatchLogind, LosingTheBusFallsBackToTheClock) {
  Inbox inbox;
  std::unique_ptr<Watcher> watcher;
  {
    FakeLogind logind(bus_->address());
    ASSERT_TRUE(logind.ok());
    auto started = start(inbox.handler(), on_bus());
    ASSERT_TRUE(started.has_value());
    watcher = std::move(*started);
    ASSERT_TRUE(vesk_testing::wait_until([&] { return watcher->method() == Method::logind; }));
  }
  bus_->stop();
  ASSERT_TRUE(vesk_testing::wait_until([&] { return watcher->method() == Method::clock_gap; }));
  clock_.advance(10'000'000'001);
  EXPECT_EQ(inbox.wait_for(2), (std::vector<Signal>{Signal::sleeping, Signal::woke}));
}

}  // namespace
}  // namespace vesk_platform::sleep_watch
