// Registering the device credential with the answer service before the first request.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "answer_fixture.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_testing/fake_http.h"

namespace vesk_answer::hosted {
namespace {

using testing::answer_reply;
using testing::fake_config;
using testing::json_string;
using testing::kDeviceCredential;
using testing::registration_echo;

// No sources, so the answer succeeds even when the ask has no snippets.
constexpr std::string_view kClaims = R"({"claims":[{"text":"Done.","sources":[]}]})";
// Given when the service answered 200 but its reply did not confirm the credential.
const std::string kCouldNotConfirm = "Could not confirm Vesk access.";
// Given for a non-200 status, including a redirect, and for a failed connection.
const std::string kCouldNotConnect = "Could not connect Vesk. Please try again.";
// Given when the configured URL does not end in /chat/completions, before anything is sent.
const std::string kUnavailable = "Vesk access is unavailable.";

vesk_testing::ScriptedReply scripted(int status, std::string body, vesk_testing::HttpHeaders headers = {}) {
  return vesk_testing::ScriptedReply{.status = status, .body = std::move(body), .headers = std::move(headers)};
}

// The confirming echo, padded with blanks after the object to `size` bytes.
std::string padded_echo(std::size_t size) {
  std::string echo = registration_echo(kDeviceCredential);
  EXPECT_LE(echo.size(), size);
  echo.resize(size, ' ');
  return echo;
}

// A device-credential answerer registers before its first request, unlike the signed-token
// answerers in the other tests.
std::unique_ptr<Hosted> device_answerer(const vesk_testing::FakeHttp& fake) {
  auto hosted = Hosted::managed(fake_config(fake), kDeviceCredential);
  EXPECT_NE(hosted, nullptr);
  return hosted;
}

// Registration is a POST to the register path next to chat/completions. Its body carries the
// installation_key and it has no Authorization header. Completions then carry the credential as a
// bearer token. The second answer sends no second registration, so three requests are made in
// total.
TEST(Enrolment, RegistersOnceThenSendsTheRequest) {
  vesk_testing::FakeHttp fake;
  auto answerer = device_answerer(fake);
  fake.reply_json(registration_echo(kDeviceCredential));
  fake.reply_json(answer_reply(kClaims));
  fake.reply_json(answer_reply(kClaims));
  ASSERT_TRUE(answerer->answer(Ask{.question = "q"}).has_value());
  EXPECT_TRUE(answerer->enrolled());
  ASSERT_TRUE(answerer->answer(Ask{.question = "q"}).has_value());

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/register");
  EXPECT_EQ(requests[0].body, R"({"installation_key":)" + json_string(kDeviceCredential) + "}");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].path, "/api/v1/chat/completions");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + kDeviceCredential);
  EXPECT_EQ(requests[2].path, "/api/v1/chat/completions");
}

// Enrolment belongs to the Hosted instance, so each new answerer registers again on the same fake.
TEST(Enrolment, ANewAnswererRegistersAgain) {
  vesk_testing::FakeHttp fake;
  for (int i = 0; i < 2; ++i) {
    fake.reply_json(registration_echo(kDeviceCredential));
    fake.reply_json(answer_reply(kClaims));
    ASSERT_TRUE(device_answerer(fake)->answer(Ask{.question = "q"}).has_value());
  }
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/api/v1/register");
  EXPECT_EQ(requests[2].path, "/api/v1/register");
}

TEST(Enrolment, ASignedTokenIsNeverRegistered) {
  vesk_testing::FakeHttp fake;
  fake.reply_json(answer_reply(kClaims));
  ASSERT_TRUE(testing::unregistered_answerer(fake)->answer(Ask{.question = "q"}).has_value());
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v1/chat/completions");
}

// flipped differs from the credential only in its last character. Each reply is scripted twice
// because plan() retries registration after the failed answer. The count of 1 after answer shows
// no completion followed the refusal. A 403 carrying the correct echo still counts as a connection
// failure, since only status 200 is read for the echo.
TEST(Enrolment, EachRefusalGivesItsSentenceAndLeavesTheAnswererUnregistered) {
  std::string flipped = kDeviceCredential;
  flipped.back() = 'b';
  struct Case {
    const char* name;
    vesk_testing::ScriptedReply reply;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"refused", scripted(403, registration_echo(kDeviceCredential)), kCouldNotConnect},
      {"server error", scripted(500, "{}"), kCouldNotConnect},
      {"redirect", scripted(302, "", {{"Location", "http://127.0.0.1:9/register"}}),
       kCouldNotConnect},
      {"echo differs in one character", scripted(200, registration_echo(flipped)), kCouldNotConfirm},
      {"no echo", scripted(200, R"({"ok":true})"), kCouldNotConfirm},
      {"echo not a string", scripted(200, R"({"device_token":1})"), kCouldNotConfirm},
      {"not JSON", scripted(200, "registered"), kCouldNotConfirm},
      {"not an object", scripted(200, "[]"), kCouldNotConfirm},
      {"1025 bytes", scripted(200, padded_echo(1025)),
       kCouldNotConfirm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_testing::FakeHttp fake;
    auto answerer = device_answerer(fake);
    fake.reply(c.reply);
    fake.reply(c.reply);
    const auto answer = answerer->answer(Ask{.question = "q"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), AnswerError{AnswerError::Other{c.sentence}});
    EXPECT_FALSE(answerer->enrolled());
    EXPECT_EQ(fake.request_count(), 1u);  // nothing further is sent
    // The plan registers first too, and fails the same way.
    EXPECT_EQ(answerer->plan("q"), std::unexpected(c.sentence));
    EXPECT_EQ(fake.request_count(), 2u);
  }
}

// 1024 bytes is accepted, while the 1025-byte row above is refused, so the read limit sits exactly
// between them.
TEST(Enrolment, AReplyOfExactly1024BytesIsRead) {
  vesk_testing::FakeHttp fake;
  auto answerer = device_answerer(fake);
  fake.reply_json(padded_echo(1024));
  EXPECT_TRUE(answerer->ensure_enrolled().has_value());
  EXPECT_TRUE(answerer->enrolled());
}

// A failure is not remembered. The next ensure_enrolled sends a fresh registration, giving two
// requests in total.
TEST(Enrolment, AFailedRegistrationIsTriedAgainNextTime) {
  vesk_testing::FakeHttp fake;
  auto answerer = device_answerer(fake);
  fake.reply_json("{}", 503);
  EXPECT_EQ(answerer->ensure_enrolled(), std::unexpected(kCouldNotConnect));
  fake.reply_json(registration_echo(kDeviceCredential));
  EXPECT_TRUE(answerer->ensure_enrolled().has_value());
  EXPECT_EQ(fake.request_count(), 2u);
}

// A trailing slash, a different last segment and the root path all fail before any request is
// made.
TEST(Enrolment, NeedsAnEndpointEndingInChatCompletions) {
  vesk_testing::FakeHttp fake;
  for (const char* path : {"/api/v1/chat/completions/", "/api/v1/completions", "/"}) {
    SCOPED_TRACE(path);
    const auto answerer = Hosted::managed(Config{.url = fake.url(path), .model = "m"}, kDeviceCredential);
    ASSERT_NE(answerer, nullptr);
    EXPECT_EQ(answerer->ensure_enrolled(), std::unexpected(kUnavailable));
  }
  EXPECT_EQ(fake.request_count(), 0u);
}

// A closed loopback port gives the same sentence as an error status.
TEST(Enrolment, NobodyListeningCannotConnect) {
  const auto answerer = Hosted::managed(
      Config{.url = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/chat/completions",
             .model = "m"},
      kDeviceCredential);
  ASSERT_NE(answerer, nullptr);
  EXPECT_EQ(answerer->ensure_enrolled(), std::unexpected(kCouldNotConnect));
}

// Four threads share one answerer and only one scripted reply. Every call succeeds, and only one
// registration reaches the fake. Outcomes start at -1, so a thread that never wrote its slot would
// fail the comparison.
TEST(Enrolment, ThreadsSharingAnAnswererRegisterOnce) {
  vesk_testing::FakeHttp fake;
  auto answerer = device_answerer(fake);
  fake.reply_json(registration_echo(kDeviceCredential));
  std::vector<std::thread> threads;
  std::vector<int> outcomes(4, -1);
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    threads.emplace_back([&, i] { outcomes[i] = answerer->ensure_enrolled().has_value() ? 1 : 0; });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(outcomes, std::vector<int>(4, 1));
  EXPECT_EQ(fake.request_count(), 1u);
}

}  // namespace
}  // namespace vesk_answer::hosted
