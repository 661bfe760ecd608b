// Connections that go quiet are closed; a watch stream is never quiet.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_base/log.h"

namespace vesk_test {
namespace {

class Idle : public ::testing::Test {
 protected:
  // Only the idle timeout is changed, to 100 ms; every other limit keeps its default.
  static vesk_server::ServerLimits short_idle() {
    vesk_server::ServerLimits limits;
    limits.idle_timeout = std::chrono::milliseconds(100);
    return limits;
  }

  // `log_` is built before `server_`, so the capture covers the server's whole life, including its
  // closing records.
  vesk_base::log::Capture log_;
  TempHome home_;
  RunningServer server_{std::make_shared<FakeCheck>(), short_idle()};
};

TEST_F(Idle, AConnectionThatSendsNothingOrHalfALineIsClosed) {
  // Sending nothing and sending half a line both count as no request. The 30 s bound is far above
  // the 100 ms timeout.
  for (const char* sent : {"", R"({"op":"to)"}) {
    RawClient client(server_.path());
    client.send(sent);
    EXPECT_TRUE(client.closed_without_more(std::chrono::seconds(30))) << "after sending '" << sent << "'";
  }
  EXPECT_TRUE(wait_until([&] {
    int ended = 0;
    for (const auto& r : log_.records())
      if (r.message == "connection ended" && r.field("error") && *r.field("error") == "no request came within 100 ms")
        ++ended;
    // Exactly two closures, one per client, must carry the timeout message.
    return ended == 2;
  }));
  EXPECT_TRUE(server_.answerer().handled().empty());
}

TEST_F(Idle, AnsweredRequestsAreNotCutShortAndTheWaitStartsAfterTheReply) {
  RawClient client(server_.path());
  client.send(R"({"op":"top"})" "\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  // Once the reply is sent, the idle wait starts over, and with no further request the connection
  // is closed.
  EXPECT_TRUE(client.closed_without_more(std::chrono::seconds(30)));
}

TEST_F(Idle, AWatchStreamStaysOpenWhileItWaitsForEvents) {
  RawClient watcher(server_.path());
  watcher.send(R"({"op":"watch"})" "\n");
  ASSERT_EQ(watcher.line(), ok_line("subscribed"));
  // Publishing only reaches registered watchers, so the test waits until the server has registered
  // this one.
  ASSERT_TRUE(wait_until([&] { return server_.answerer().watchers().size() == 1; }));
  // A connection opened after the watch began goes quiet and is closed; the watch is not.
  RawClient quiet(server_.path());
  // This connection outlives the idle timeout and is closed, while the watch opened earlier stays
  // up.
  ASSERT_TRUE(quiet.closed_without_more(std::chrono::seconds(30)));
  // `publish` gives the number of watchers reached: the one still open.
  EXPECT_EQ(server_.answerer().publish(Response::ok("resumed")), 1);
  EXPECT_EQ(watcher.line(), ok_line("resumed"));
}

}  // namespace
}  // namespace vesk_test
