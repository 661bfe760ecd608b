// Work handed off the loop: polled without waiting, answered once, and a thread that ends without
// an answer seen as such.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "vesk_daemon/passes/off_loop.h"
#include "vesk_testing/wait.h"

namespace vesk_daemon {
namespace {

TEST(OffLoop, PollsWithoutWaitingAndTakesTheOneAnswer) {
  OffLoop<int> work;
  int lost = 0;
  EXPECT_FALSE(work.take([&] { ++lost; }));

  std::atomic<bool> release{false};
  ASSERT_TRUE(work.start([&] {
    while (!release.load()) std::this_thread::yield();
    return 42;
  }));
  EXPECT_TRUE(work.running());
  // The thread is still working: nothing to take, and the poll does not wait for it.
  EXPECT_FALSE(work.take([&] { ++lost; }));
  EXPECT_TRUE(work.running());

  release = true;
  std::optional<int> answer;
  ASSERT_TRUE(vesk_testing::wait_until([&] { return (answer = work.take([&] { ++lost; })).has_value(); }));
  EXPECT_EQ(*answer, 42);
  EXPECT_FALSE(work.running());
  EXPECT_EQ(lost, 0);
}

TEST(OffLoop, AThreadThatEndsWithoutAnAnswerIsReportedOnceAndLeavesNothingInFlight) {
  OffLoop<int> work;
  int lost = 0;
  ASSERT_TRUE(work.start([]() -> int { throw std::runtime_error("gone"); }));
  ASSERT_TRUE(vesk_testing::wait_until([&] {
    (void)work.take([&] { ++lost; });
    return !work.running();
  }));
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(work.take([&] { ++lost; }));
  EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace vesk_daemon
