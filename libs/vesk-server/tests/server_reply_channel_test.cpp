// The bounded channel behind a watch stream.

#include <poll.h>

#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vesk_server/reply_channel.h"

namespace {

using Status = vesk_server::channel::Receiver<std::string>::Status;

// Unwraps the result of creating a channel, throwing on error so a failed creation stops the test
// instead of being used.
auto bounded(std::size_t capacity) {
  auto channel = vesk_server::channel::bounded<std::string>(capacity);
  if (!channel) throw std::runtime_error(channel.error().message);
  return std::move(*channel);
}

TEST(ReplyChannel, ValuesArriveInOrderAndTheChannelClosesWithItsLastSender) {
  auto [sender, receiver] = bounded(8);
  {
    // A copy is a second sender. Both copies feed the same queue, and dropping this copy leaves
    // the channel open.
    auto copy = sender;
    EXPECT_TRUE(sender.send("a"));
    EXPECT_TRUE(copy.send("b"));
  }
  auto moved = std::move(sender);
  EXPECT_TRUE(moved.send("c"));
  { auto gone = std::move(moved); }
  for (const char* want : {"a", "b", "c"}) {
    auto got = receiver.recv();
    ASSERT_EQ(got.status, Status::value);
    EXPECT_EQ(*got.value, want);
  }
  EXPECT_EQ(receiver.recv().status, Status::closed);
}

TEST(ReplyChannel, ASubscriberThatFallsBehindIsDropped) {
  auto [sender, receiver] = bounded(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sender.send("x"));
  EXPECT_FALSE(sender.is_closed());
  // With capacity 3 the fourth send does not block. It fails and closes the channel, so every
  // later send also fails.
  EXPECT_FALSE(sender.send("one too many"));
  EXPECT_TRUE(sender.is_closed());
  EXPECT_FALSE(sender.send("later"));
  // The receiver gets `overflowed`, not the three values still queued.
  EXPECT_EQ(receiver.recv().status, Status::overflowed) << "the backlog is dropped with it";
}

TEST(ReplyChannel, SendingAfterTheReceiverHasGoneAnswersFalse) {
  auto [sender, receiver] = bounded(3);
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send("x"));
  EXPECT_TRUE(sender.is_closed());
}

TEST(ReplyChannel, AWaitingReceiverWakesForAValueAndForTheEnd) {
  auto [sender, receiver] = bounded(3);
  // The thread owns the only sender. It sends after 20 ms and drops the sender when the lambda
  // ends 20 ms later, so the blocked `recv` wakes first for the value and then for `closed`.
  std::thread producer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.send("late");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  auto got = receiver.recv();
  ASSERT_EQ(got.status, Status::value);
  EXPECT_EQ(*got.value, "late");
  EXPECT_EQ(receiver.recv().status, Status::closed);
  producer.join();
}

// A zero timeout makes this a non-blocking check of whether the descriptor can be read.
bool readable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  return ::poll(&waiting, 1, 0) == 1;
}

TEST(ReplyChannel, TheWakeDescriptorTurnsReadableForEachChangeTheReceiverMustSee) {
  auto [sender, receiver] = bounded(2);
  EXPECT_FALSE(readable(receiver.wake_fd()));
  EXPECT_EQ(receiver.try_recv().status, Status::empty);

  EXPECT_TRUE(sender.send("a"));
  EXPECT_TRUE(readable(receiver.wake_fd())) << "a value";
  // Clearing the wake resets readability without taking the queued value.
  receiver.clear_wake();
  EXPECT_FALSE(readable(receiver.wake_fd()));

  { auto copy = sender; }
  EXPECT_FALSE(readable(receiver.wake_fd())) << "another sender is still there";
  { auto last = std::move(sender); }
  EXPECT_TRUE(readable(receiver.wake_fd())) << "the last sender went";
  receiver.clear_wake();
  EXPECT_EQ(*receiver.try_recv().value, "a") << "what was queued is still taken";
  EXPECT_EQ(receiver.try_recv().status, Status::closed);

  // With capacity 1, the second send overflows, and the drop alone makes the wake descriptor
  // readable.
  auto [lagging, behind] = bounded(1);
  EXPECT_TRUE(lagging.send("x"));
  behind.clear_wake();
  EXPECT_FALSE(lagging.send("y"));
  EXPECT_TRUE(readable(behind.wake_fd())) << "the subscriber was dropped";
  EXPECT_EQ(behind.try_recv().status, Status::overflowed);
}

}  // namespace
