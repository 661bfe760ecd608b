// The bounded channel behind a watch stream.

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vesk_server/reply_channel.h"

namespace {

using vesk_server::channel::bounded;
using Status = vesk_server::channel::Receiver<std::string>::Status;

TEST(ReplyChannel, ValuesArriveInOrderAndTheChannelClosesWithItsLastSender) {
  auto [sender, receiver] = bounded<std::string>(8);
  {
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
  auto [sender, receiver] = bounded<std::string>(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sender.send("x"));
  EXPECT_FALSE(sender.is_closed());
  EXPECT_FALSE(sender.send("one too many"));
  EXPECT_TRUE(sender.is_closed());
  EXPECT_FALSE(sender.send("later"));
  EXPECT_EQ(receiver.recv().status, Status::overflowed) << "the backlog is dropped with it";
}

TEST(ReplyChannel, SendingAfterTheReceiverHasGoneAnswersFalse) {
  auto [sender, receiver] = bounded<std::string>(3);
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send("x"));
  EXPECT_TRUE(sender.is_closed());
}

TEST(ReplyChannel, AWaitingReceiverWakesForAValueAndForTheEnd) {
  auto [sender, receiver] = bounded<std::string>(3);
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

}  // namespace
