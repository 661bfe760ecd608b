// Reads, writes and hello: who is asked the code check, and what a refused write looks like.

#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_base/log.h"

namespace vesk_test {
namespace {

using Answer = FakeCheck::Answer;

// The text a refused write gets, wrapped in an error line.
constexpr const char* kNotVeskReply =
    "vesk cannot accept changes from this connection. If vesk was updated while it was running, quit it and open it "
    "again.";
// Printed to stderr once for each refused write.
constexpr const char* kNotVeskStderr =
    "[veskd] refused a write: the peer is not signed as vesk — if it was replaced while running (a rebuild, an "
    "update), quit the app and open it again\n";

// check_ is declared before server_, so it is already built when server_ is constructed from it.
class Writes : public ::testing::Test {
 protected:
  // Sends one line and returns the reply, or "<nothing>" when none came, so a failing expectation
  // shows what was missing.
  std::string exchange(RawClient& client, std::string_view line) {
    client.send(std::string(line) + "\n");
    return client.line().value_or("<nothing>");
  }

  TempHome home_;
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  RunningServer server_{check_};
};

TEST_F(Writes, HelloForecastsWritabilityFromTheCheckOfTheMoment) {
  RawClient client(server_.path());
  // The check's answer changes between hellos on one connection. Each hello asks the check again
  // (3 calls), and a failing check reads as not writable.
  check_->set(Answer::trusted);
  EXPECT_EQ(exchange(client, R"({"op":"hello"})"), Response::hello(true).serialize());
  check_->set(Answer::untrusted);
  EXPECT_EQ(exchange(client, R"({"op":"hello"})"), Response::hello(false).serialize());
  check_->set(Answer::fails);
  EXPECT_EQ(exchange(client, R"({"op":"hello"})"), Response::hello(false).serialize());
  EXPECT_EQ(check_->calls(), 3);
  // The server answers hello itself; the answerer handles nothing.
  EXPECT_TRUE(server_.answerer().handled().empty());
  // Pins the wire form of a writable hello.
  EXPECT_EQ(Response::hello(true).serialize(), R"({"kind":"hello","protocol":5,"daemon_version":"0.1.0","writable":true})");
}

TEST_F(Writes, ReadsAreServedWithoutTheCheck) {
  RawClient client(server_.path());
  // All of these are reads, including dedupe without apply and with apply false. Each gets an ok
  // reply and never calls the check.
  for (const char* line : {R"({"op":"top"})", R"({"op":"inject"})", R"({"op":"route_delivery","relevance_millis":1,"minimum_relevance_millis":1,"policy_available":true,"policy_allows":true,"fresh":true,"muted":false,"cooling_down":false,"within_budget":true,"agent_can_act":true,"requires_human":false,"interruption_safe":true})",
                           R"({"op":"ack_injection","package_id":"p"})", R"({"op":"dedupe"})", R"({"op":"dedupe","apply":false})"}) {
    auto reply = exchange(client, line);
    EXPECT_TRUE(reply.starts_with(R"({"kind":"ok")")) << line << " gave " << reply;
  }
  EXPECT_EQ(check_->calls(), 0);
}

TEST_F(Writes, ARefusedWriteNeverReachesTheAnswererAndEachWriteIsCheckedAgain) {
  vesk_base::log::Capture log;
  RawClient client(server_.path());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exchange(client, R"({"op":"rename","node_id":7,"label":"x"})"), error_line(kNotVeskReply));
  EXPECT_EQ(exchange(client, R"({"op":"dedupe","apply":true})"), error_line(kNotVeskReply));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // One stderr line per refused write, so the same text appears twice.
  EXPECT_EQ(err, std::string(kNotVeskStderr).append(kNotVeskStderr));
  EXPECT_TRUE(server_.answerer().handled().empty());
  EXPECT_EQ(check_->calls(), 2);

  // The same connection, once the check passes: the outcome was never remembered.
  check_->set(Answer::trusted);
  EXPECT_EQ(exchange(client, R"({"op":"rename","node_id":7,"label":"x"})"), ok_line("rename"));
  EXPECT_EQ(exchange(client, R"({"op":"dedupe","apply":true})"), ok_line("dedupe"));
  EXPECT_EQ(server_.answerer().handled(), (std::vector<std::string>{"rename", "dedupe"}));
  EXPECT_EQ(check_->calls(), 4);

  // Only the two refused writes log this warning; the accepted ones add none.
  int warnings = 0;
  for (const auto& r : log.records())
    if (r.level == vesk_base::log::Level::warn && r.message == "refused a write from a peer that is not vesk") ++warnings;
  EXPECT_EQ(warnings, 2);
}

TEST_F(Writes, AWriteWhosePeerCannotBeVerifiedIsRefused) {
  vesk_base::log::Capture log;
  // A failing check makes both stderr and the log name "no peer token" as the reason.
  check_->set(Answer::fails);
  RawClient client(server_.path());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exchange(client, R"({"op":"reset_learned_policy"})"), error_line("could not verify this connection"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[veskd] refused a write: the peer could not be verified (no peer token)\n");
  EXPECT_TRUE(server_.answerer().handled().empty());
  bool logged = false;
  for (const auto& r : log.records())
    if (r.message == "could not verify the peer, refusing the write" && r.field("error") && *r.field("error") == "no peer token")
      logged = true;
  EXPECT_TRUE(logged);
  // Reads still go through.
  EXPECT_EQ(exchange(client, R"({"op":"status"})"), ok_line("status"));
}

TEST_F(Writes, AnErrorReplyOfTheAnswererGoesBackUnchanged) {
  // The answerer's own error reply is passed back as it is.
  server_.answerer().set_reply(Response::error("store unavailable"));
  RawClient client(server_.path());
  EXPECT_EQ(exchange(client, R"({"op":"top"})"), error_line("store unavailable"));
}

}  // namespace
}  // namespace vesk_test
