// The watch stream: the first reply, the events after it, and subscribers that go or lag.

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_base/log.h"

namespace vesk_test {
namespace {

// Each test calls start() first, which builds the server with the chosen limits. server_ stays
// empty until then, so answerer() needs start() to have run. check_ is the same FakeCheck the
// server is given.
class Watch : public ::testing::Test {
 protected:
  void start(vesk_server::ServerLimits limits = {}) { server_.emplace(check_, limits); }
  FakeAnswerer& answerer() { return server_->answerer(); }

  // Turns the client's connection into a watch stream and waits until the answerer holds it.
  ::testing::AssertionResult subscribe(RawClient& client) {
    // The count is taken before sending, so the wait below looks for exactly one more sender even
    // when senders from earlier watches are still held.
    const std::size_t before = answerer().watchers().size();
    client.send(R"({"op":"watch"})" "\n");
    if (auto first = client.line(); first != ok_line("subscribed"))
      return ::testing::AssertionFailure() << "first reply " << first.value_or("<none>");
    // The reply alone does not show that the answerer holds the sender, and an event published
    // before then would reach no one.
    if (!wait_until([&] { return answerer().watchers().size() == before + 1; }))
      return ::testing::AssertionFailure() << "the answerer holds no sender";
    return ::testing::AssertionSuccess();
  }

  TempHome home_;
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  std::optional<RunningServer> server_;
};

TEST_F(Watch, TheFirstReplyThenEveryEventInOrderAndNothingElseIsRead) {
  start();
  RawClient client(server_->path());
  // Three requests go out in one write. top is answered, watch turns the connection into a stream,
  // and status after it must never be read.
  client.send(R"({"op":"top"})" "\n" R"({"op":"watch"})" "\n" R"({"op":"status"})" "\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  // publish returns how many subscribers took the event, so the test waits for the one watcher
  // before expecting a count of 1.
  ASSERT_TRUE(wait_until([&] { return answerer().watchers().size() == 1; }));
  EXPECT_EQ(answerer().publish(Response::ok("resumed")), 1);
  EXPECT_EQ(answerer().publish(Response::ok("paused")), 1);
  // This request comes after the subscription and must go unanswered. The next lines are only the
  // two events, in publish order, and then silence.
  client.send(R"({"op":"connections"})" "\n");
  EXPECT_EQ(client.line(), ok_line("resumed"));
  EXPECT_EQ(client.line(), ok_line("paused"));
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(200)));
  // Only top reached the answerer. The watch, and status and connections after it, never appear in
  // handled().
  EXPECT_EQ(answerer().handled(), std::vector<std::string>{"top"});
}

TEST_F(Watch, TheStreamEndsWhenTheLastSenderIsDropped) {
  start();
  RawClient client(server_->path());
  ASSERT_TRUE(subscribe(client));
  answerer().publish(Response::ok("resumed"));
  // With the answerer's senders released, the server writes what was already queued and then ends
  // the stream.
  answerer().drop_watchers();
  EXPECT_EQ(client.line(), ok_line("resumed")) << "what was queued still goes out";
  EXPECT_TRUE(client.closed_without_more());
}

TEST_F(Watch, AnAnswererThatKeepsNoSenderEndsTheStreamAfterItsFirstReply) {
  start();
  // This is set before the client connects, so the answerer lets go of the sender at once and only
  // the first reply goes out.
  answerer().set_keep_watchers(false);
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  EXPECT_EQ(client.line(), ok_line("subscribed"));
  EXPECT_TRUE(client.closed_without_more());
}

TEST_F(Watch, WithoutAFirstReplyTheStreamStartsWithTheFirstEvent) {
  start();
  // With no first reply, success cannot be seen on the wire. The test waits on the watcher count
  // instead, then expects nothing to arrive until an event.
  answerer().set_first_watch_reply(std::nullopt);
  RawClient client(server_->path());
  client.send(R"({"op":"watch"})" "\n");
  ASSERT_TRUE(wait_until([&] { return answerer().watchers().size() == 1; }));
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(100)));
  answerer().publish(Response::ok("resumed"));
  EXPECT_EQ(client.line(), ok_line("resumed"));
}

TEST_F(Watch, AClientThatLeftIsNoticedBeforeAnyEvent) {
  // The captured records are checked at the end to show that the hang-up logged no "connection
  // ended".
  vesk_base::log::Capture log;
  start();
  RawClient client(server_->path());
  ASSERT_TRUE(subscribe(client));
  client.close();
  // The hang-up is seen through the sender the answerer still holds, before any publish tries to
  // write. A publish afterwards counts 0 takers.
  EXPECT_TRUE(wait_until([&] { return answerer().watchers()[0].is_closed(); }));
  EXPECT_EQ(answerer().publish(Response::ok("resumed")), 0);
  for (const auto& r : log.records()) EXPECT_NE(r.message, "connection ended") << "a hang-up is no error";
}

TEST_F(Watch, ASubscriberThatDoesNotReadIsDroppedOnceItsQueueIsFull) {
  vesk_server::ServerLimits limits;
  limits.watch_queue = 4;
  start(limits);
  RawClient client(server_->path());
  ASSERT_TRUE(subscribe(client));

  // Large events fill the socket, then the queue behind it.
  const Response big = Response::ok(std::string(512 * 1024, 'x'));
  int taken = 0;
  while (answerer().publish(big) == 1) ASSERT_LT(++taken, 64) << "the subscriber was never dropped";
  EXPECT_TRUE(answerer().watchers()[0].is_closed());
  // Worked bound: 4 events in the queue plus at most 8 held in the socket and the sending thread
  // gives at most 12 accepted.
  EXPECT_LE(taken, 4 + 8) << "no more than the queue and what the socket and the thread hold";
}

TEST_F(Watch, AReplyThatCannotBeSentInTimeClosesTheConnection) {
  vesk_server::ServerLimits limits;
  // With 200 ms to send, an 8 MiB reply (8 << 20 bytes) to a client that does not read cannot
  // finish, so the connection is closed mid-line.
  limits.send_timeout = std::chrono::milliseconds(200);
  start(limits);
  RawClient client(server_->path());
  ASSERT_TRUE(subscribe(client));
  answerer().publish(Response::ok(std::string(8 << 20, 'x')));
  EXPECT_TRUE(wait_until([&] { return answerer().watchers()[0].is_closed(); }));
  EXPECT_TRUE(client.reaches_end()) << "a partial line, then the end";
}

// Opens a watch stream, trying again while the server turns connections away.
std::unique_ptr<RawClient> open_watch(const fs::path& path) {
  // The client lives outside the lambda so the attempt that succeeded survives. Each retry
  // replaces the previous client, which closes it.
  std::unique_ptr<RawClient> client;
  const bool subscribed = wait_until(
      [&] {
        client = std::make_unique<RawClient>(path);
        client->send(R"({"op":"watch"})" "\n");
        // A connection that is turned away gives no "subscribed" line, so wait_until tries again,
        // for up to 20 seconds.
        return client->line() == ok_line("subscribed");
      },
      std::chrono::seconds(20));
  // nullptr when no attempt got the subscribed reply in time.
  return subscribed ? std::move(client) : nullptr;
}

TEST_F(Watch, ClientsThatHangUpGiveBackTheirPlacesWithoutAnyEvent) {
  vesk_server::ServerLimits limits;
  // Four places for four watches per round: a round can only fill if the previous round's clients
  // gave their places back.
  limits.max_connections = 4;
  start(limits);
  // Four rounds of as many watches as there are places; no event is ever published.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
      clients.push_back(open_watch(server_->path()));
      ASSERT_NE(clients.back(), nullptr) << "round " << round << ", watch " << i << " found no free place";
    }
    // Dropping the clients hangs them up. No event is published, so the server must notice each
    // hang-up on its own.
    clients.clear();
    // Every sender the answerer ever held is checked, across all rounds.
    ASSERT_TRUE(wait_until([&] {
      for (const auto& w : answerer().watchers())
        if (!w.is_closed()) return false;
      return true;
    })) << "each stream ends when its client hangs up";
  }
  // 4 rounds of 4 watches gives 16. Attempts that were turned away never reached the answerer.
  EXPECT_EQ(answerer().watches(), 16);
}

TEST_F(Watch, AClientThatOnlyStopsSendingKeepsItsStream) {
  start();
  RawClient client(server_->path());
  ASSERT_TRUE(subscribe(client));
  ::shutdown(client.fd(), SHUT_WR);  // as a pipe into a socket tool does at the end of its input
  // A half-close is not a hang-up: the stream stays open and the next event still arrives.
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(200))) << "the stream goes on";
  EXPECT_EQ(answerer().publish(Response::ok("resumed")), 1);
  EXPECT_EQ(client.line(), ok_line("resumed"));
}

}  // namespace
}  // namespace vesk_test
