// The watch stream: the first reply, the events after it, and subscribers that go or lag.

#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace vesk_test {
namespace {

class Watch : public ::testing::Test {
 protected:
  void start(vesk_server::ServerLimits limits = {}) { server_.emplace(check_, limits); }
  FakeAnswerer& answerer() { return server_->answerer(); }

  TempHome home_;
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  std::optional<RunningServer> server_;
};

TEST_F(Watch, TheFirstReplyThenEveryEventInOrderAndNothingElseIsRead) {
  start();
  RawClient client(server_->path());
  client.send(R"({"op":"top"})" "\n" R"({"op":"watch"})" "\n" R"({"op":"status"})" "\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  ASSERT_TRUE(eventually([&] { return answerer().watchers().size() == 1; }));
  EXPECT_EQ(answerer().publish(Response::ok("resumed")), 1);
  EXPECT_EQ(answerer().publish(Response::ok("paused")), 1);
  client.send(R"({"op":"connections"})" "\n");
  EXPECT_EQ(client.line(), ok_line("resumed"));
  EXPECT_EQ(client.line(), ok_line("paused"));
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(200)));
  EXPECT_EQ(answerer().handled(), std::vector<std::string>{"top"});
}

TEST_F(Watch, TheStreamEndsWhenTheLastSenderIsDropped) {
  start();
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  ASSERT_TRUE(eventually([&] { return answerer().watchers().size() == 1; }));
  answerer().publish(Response::ok("resumed"));
  answerer().drop_watchers();
  EXPECT_EQ(client.line(), ok_line("resumed")) << "what was queued still goes out";
  EXPECT_TRUE(client.closed_without_more());
}

TEST_F(Watch, AnAnswererThatKeepsNoSenderEndsTheStreamAfterItsFirstReply) {
  start();
  answerer().set_keep_watchers(false);
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  EXPECT_TRUE(client.closed_without_more());
}

TEST_F(Watch, WithoutAFirstReplyTheStreamStartsWithTheFirstEvent) {
  start();
  answerer().set_first_watch_reply(std::nullopt);
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  ASSERT_TRUE(eventually([&] { return answerer().watchers().size() == 1; }));
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(100)));
  answerer().publish(Response::ok("resumed"));
  EXPECT_EQ(client.line(), ok_line("resumed"));
}

TEST_F(Watch, AClientThatLeftIsNoticedAtTheNextEvent) {
  start();
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  ASSERT_TRUE(eventually([&] { return answerer().watchers().size() == 1; }));
  client.close();
  EXPECT_TRUE(eventually([&] { return answerer().publish(Response::ok("resumed")) == 0; }));
  EXPECT_TRUE(answerer().watchers()[0].is_closed());
}

TEST_F(Watch, ASubscriberThatDoesNotReadIsDroppedOnceItsQueueIsFull) {
  vesk_server::ServerLimits limits;
  limits.watch_queue = 4;
  start(limits);
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  ASSERT_TRUE(eventually([&] { return answerer().watchers().size() == 1; }));

  // Large events fill the socket, then the queue behind it.
  const Response big = Response::ok(std::string(512 * 1024, 'x'));
  int taken = 0;
  while (answerer().publish(big) == 1) ASSERT_LT(++taken, 64) << "the subscriber was never dropped";
  EXPECT_TRUE(answerer().watchers()[0].is_closed());
  EXPECT_LE(taken, 4 + 8) << "no more than the queue and what the socket and the thread hold";
}

TEST_F(Watch, AReplyThatCannotBeSentInTimeClosesTheConnection) {
  vesk_server::ServerLimits limits;
  limits.send_timeout = std::chrono::milliseconds(200);
  start(limits);
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  ASSERT_TRUE(eventually([&] { return answerer().watchers().size() == 1; }));
  answerer().publish(Response::ok(std::string(8 << 20, 'x')));
  EXPECT_TRUE(eventually([&] { return answerer().watchers()[0].is_closed(); }, std::chrono::seconds(3)));
  EXPECT_TRUE(client.reaches_end()) << "a partial line, then the end";
}

}  // namespace
}  // namespace vesk_test
