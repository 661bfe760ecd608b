// The sleep watcher as the lifecycle sees it: sleep and wake events on the sender.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "vesk_capture/lifecycle_events.h"
#include "vesk_testing/wait.h"

namespace vesk_capture::events {
namespace {

using lifecycle::Event;
using K = Event::Kind;
using namespace std::chrono_literals;
namespace sw = vesk_platform::sleep_watch;

// What the watcher sent, as it arrives.
class Received {
 public:
  // Each call to the returned sender records the event, wakes waiters and returns `accept`; with
  // false the watcher is told the receiver refused the event.
  EventSender sender(bool accept) {
    return [this, accept](Event e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      cv_.notify_all();
      return accept;
    };
  }
  // What has arrived once there are `n` events (or after a limit that only a failing test reaches).
  std::vector<Event> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The predicate covers events that arrived before the wait and spurious wakeups; on timeout
    // whatever arrived is returned, so a short vector fails the comparison instead of hanging the
    // test.
    cv_.wait_for(lock, 60s, [&] { return events_.size() >= n; });
    return events_;
  }

 private:
  // Guards events_.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// logind is switched off so the watcher detects sleep from gaps in the fake clock, checked every 2
// ms; a sleep is then staged by advancing that clock.
sw::Options fake_clock_options(const sw::FakeClock& clock) {
  sw::Options options;
  options.use_logind = false;
  options.interval = 2ms;
  options.clock = clock.reader();
  return options;
}

// The tests advance the clock only once the watcher reports the clock_gap method, so the jump is
// seen by a running watch.
bool wait_for_clock_method(const sw::Watcher& watcher) {
  return vesk_testing::wait_until([&] { return watcher.method() == sw::Method::clock_gap; });
}

TEST(LifecycleSleepWatcher, AGapSendsSleptThenWoke) {
  sw::FakeClock clock;
  Received received;
  auto watcher = spawn_sleep_watcher(received.sender(true), fake_clock_options(clock));
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(wait_for_clock_method(*watcher));
  // One jump of the fake clock yields exactly one pair, slept before woke.
  clock.advance(10'000'000'001);
  EXPECT_EQ(received.wait_for(2), (std::vector<Event>{K::SystemSlept, K::SystemWoke}));
}

TEST(LifecycleSleepWatcher, SendsOnAChannel) {
  sw::FakeClock clock;
  // A channel sender is accepted in place of a callable, and the two events come off the receiver
  // in the same order.
  auto [sender, receiver] = vesk_base::channel::unbounded<Event>();
  auto watcher = spawn_sleep_watcher(std::move(sender), fake_clock_options(clock));
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(wait_for_clock_method(*watcher));
  clock.advance(10'000'000'001);
  auto first = receiver.recv_timeout(60s);
  auto second = receiver.recv_timeout(60s);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, Event(K::SystemSlept));
  EXPECT_EQ(*second, Event(K::SystemWoke));
}

TEST(LifecycleSleepWatcher, AGoneReceiverDoesNotStopTheWatch) {
  sw::FakeClock clock;
  Received received;
  // The sender refuses every event; the second jump still producing a pair shows a refusal does
  // not end the watch.
  auto watcher = spawn_sleep_watcher(received.sender(false), fake_clock_options(clock));
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(wait_for_clock_method(*watcher));
  clock.advance(15'000'000'000);
  ASSERT_EQ(received.wait_for(2).size(), 2U);
  clock.advance(15'000'000'000);
  EXPECT_EQ(received.wait_for(4),
            (std::vector<Event>{K::SystemSlept, K::SystemWoke, K::SystemSlept, K::SystemWoke}));
}

TEST(LifecycleSleepWatcher, SleepAndWakeLeaveTheMachineIdle) {
  sw::FakeClock clock;
  Received received;
  auto watcher = spawn_sleep_watcher(received.sender(true), fake_clock_options(clock));
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(wait_for_clock_method(*watcher));

  // Idle threshold 60,000 ms; activity at 1000 ms starts it and Started makes it run before the
  // sleep arrives.
  lifecycle::Lifecycle machine(60'000);
  machine.on(K::PermissionGranted);
  ASSERT_EQ(machine.on(Event::activity(1000)), lifecycle::Transition::start());
  machine.on(K::Started);

  clock.advance(20'000'000'000);
  std::vector<std::optional<lifecycle::Transition>> answers;
  for (Event e : received.wait_for(2)) answers.push_back(machine.on(e));
  machine.on(K::Stopped);
  // Sleep stops the machine with SystemAsleep; after wake and Stopped the one inhibitor left is
  // Idle, so only new activity starts it again.
  EXPECT_EQ(answers.front(), lifecycle::Transition::stop(lifecycle::Inhibitor::SystemAsleep));
  EXPECT_EQ(machine.inhibitors(), std::vector<lifecycle::Inhibitor>{lifecycle::Inhibitor::Idle});
  EXPECT_EQ(machine.on(Event::activity(30'000)), lifecycle::Transition::start());
}

}  // namespace
}  // namespace vesk_capture::events
