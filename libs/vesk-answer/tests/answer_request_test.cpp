// The answer request as the service receives it, byte for byte, and what leaves for a refused one.

#include <gtest/gtest.h>

#include <string>

#include "answer_fixture.h"
#include "vesk_answer/hosted/completion.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_testing/fake_http.h"

namespace vesk_answer::hosted {
namespace {

using testing::answer_reply;
using testing::fake_config;
using testing::fixture;
using testing::json_string;

// The answer request body around its user message, written out by hand.
std::string expected_body(std::string_view model, std::uint32_t max_tokens, std::string_view user_message) {
  // Members appear in byte order with no whitespace, and the system prompt is the fixture file
  // verbatim. Any change to the prompt, the tool schema, tool_choice or reasoning_effort has to be
  // mirrored here byte for byte. In the schema, sources are integers of at least 1, and
  // alternatives number at most two, each with text, quote and source.
  return R"({"max_tokens":)" + std::to_string(max_tokens) + R"(,"messages":[{"content":)" +
         json_string(fixture("answer_system_prompt.txt")) + R"(,"role":"system"},{"content":)" +
         json_string(user_message) + R"(,"role":"user"}],"model":)" + json_string(model) +
         R"(,"reasoning_effort":"none","tool_choice":{"function":{"name":"submit_cited_answer"},"type":"function"},)"
         R"("tools":[{"function":{"description":"Return the answer as claims with direct snippet citations.",)"
         R"("name":"submit_cited_answer","parameters":{"additionalProperties":false,"properties":{"claims":{"items":)"
         R"({"additionalProperties":false,"properties":{"alternatives":{"items":{"additionalProperties":false,)"
         R"("properties":{"quote":{"type":"string"},"source":{"minimum":1,"type":"integer"},"text":{"type":"string"}},)"
         R"("required":["text","quote","source"],"type":"object"},"maxItems":2,"type":"array"},"sources":{"items":)"
         R"({"minimum":1,"type":"integer"},"type":"array"},"text":{"type":"string"}},"required":["text","sources",)"
         R"("alternatives"],"type":"object"},"type":"array"}},"required":["claims"],"type":"object"},"strict":true},)"
         R"("type":"function"}]})";
}

// Pins the prompt fixture at 2260 bytes on one line, with an em dash read intact. The expected
// bodies embed it, so a reformatted file would fail every body comparison here.
TEST(AnswerPrompt, FixtureIsTheWholePrompt) {
  const std::string prompt = fixture("answer_system_prompt.txt");
  EXPECT_EQ(prompt.size(), 2260u);
  EXPECT_EQ(prompt.find('\n'), std::string::npos);
  EXPECT_NE(prompt.find(" \u2014 refer"), std::string::npos);
}

// The snippets are numbered from 1. The third has no captured time and is written as 0. Quotes and
// tabs stay raw in the message and are escaped only by the JSON body. Rejected sources given
// zero-based as {0,2} are written one-based as [1,3]. The last correction line has no trailing
// newline. "test-model" and 1200 are the values the expected body uses for the model and
// max_tokens.
TEST(AnswerRequest, SendsTheExactBodyAndHeaders) {
  vesk_testing::FakeHttp fake;
  auto answerer = testing::unregistered_answerer(fake);
  fake.reply_json(answer_reply(R"({"claims":[{"text":"You fixed it.","sources":[1],"alternatives":[]}]})"));
  const Ask ask{.question = "What did I fix?",
                .snippets = {"fixed the \"flaky\" test", "tests pass\tnow", "no time"},
                .captured_at_ms = {1700000000000, -5},
                .corrections = {
                    {.feedback_id = 7, .kind = "stale", .claim = "It is broken", .rejected_sources = {}, .cutoff_ms = 99},
                    {.feedback_id = 8, .kind = "source_unsupported", .claim = "Tests fail", .rejected_sources = {0, 2},
                     .cutoff_ms = 0},
                }};
  const auto answer = answerer->answer(ask);
  ASSERT_TRUE(answer.has_value()) << answer.error().debug();

  const std::string message =
      "Question: What did I fix?\n\nScreen snippets:\n"
      "[1 captured_at_ms=1700000000000] fixed the \"flaky\" test\n"
      "[2 captured_at_ms=-5] tests pass\tnow\n"
      "[3 captured_at_ms=0] no time\n\n"
      "User corrections:\n"
      "- feedback 7 [stale] claim=It is broken rejected_sources=[] cutoff_ms=99\n"
      "- feedback 8 [source_unsupported] claim=Tests fail rejected_sources=[1,3] cutoff_ms=0";
  const std::string body = expected_body("test-model", 1200, message);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/chat/completions");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + testing::kSignedToken);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // The answer records what left the device: URL, model, the exact body, and a redaction count of
  // 0 because nothing in the ask was redacted.
  EXPECT_EQ(answer->outbound, (Outbound{fake_config(fake).url, "test-model", body, 0}));
  EXPECT_EQ(answer->text, "You fixed it.");
}

TEST(AnswerRequest, QuestionWithoutSnippetsOrCorrections) {
  vesk_testing::FakeHttp fake;
  auto answerer = testing::unregistered_answerer(fake);
  fake.reply_json(answer_reply(R"({"claims":[{"text":"Nothing on screen says so.","sources":[]}]})"));
  const auto answer = answerer->answer(Ask{.question = "why?"});
  ASSERT_TRUE(answer.has_value()) << answer.error().debug();
  // With no snippets, the "Screen snippets:" heading is still written, and with no corrections the
  // corrections section is left out entirely.
  EXPECT_EQ(fake.requests().at(0).body, expected_body("test-model", 1200, "Question: why?\n\nScreen snippets:\n"));
}

// The credential-shaped token never leaves in the body, where it is replaced by [redacted:1]. When
// the model echoes that placeholder, the original token is restored in the answer text, and the
// outbound record counts one redaction.
TEST(AnswerRequest, RedactsCredentialsAndPutsThemBackIntoClaims) {
  vesk_testing::FakeHttp fake;
  auto answerer = testing::unregistered_answerer(fake);
  const std::string token = "ghp_" + std::string(36, 'Q');
  fake.reply_json(answer_reply(R"({"claims":[{"text":"The key was [redacted:1].","sources":[1]}]})"));
  const auto answer = answerer->answer(Ask{.question = "which key?", .snippets = {"GH_TOKEN=" + token}});
  ASSERT_TRUE(answer.has_value()) << answer.error().debug();
  const std::string sent = fake.requests().at(0).body;
  EXPECT_EQ(sent.find(token), std::string::npos);
  EXPECT_EQ(sent, expected_body("test-model", 1200,
                                "Question: which key?\n\nScreen snippets:\n[1 captured_at_ms=0] GH_TOKEN=[redacted:1]"));
  EXPECT_EQ(answer->outbound.redactions, 1u);
  EXPECT_EQ(answer->text, "The key was " + token + ".");
}

// A disabled config gives NotEnabled for answers and a fixed sentence for plans. No request at all
// reaches the fake, not even a registration for the device credential.
TEST(AnswerRequest, RefusedRequestsSendNothing) {
  vesk_testing::FakeHttp fake;
  Config off = fake_config(fake);
  off.enabled = false;
  const auto disabled = Hosted::create(off, testing::kDeviceCredential);
  ASSERT_NE(disabled, nullptr);
  const auto answer = disabled->answer(Ask{.question = "q", .snippets = {"s"}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), AnswerError{AnswerError::NotEnabled{}});
  EXPECT_EQ(disabled->plan("q"), std::unexpected(std::string("Question planning is unavailable.")));
  EXPECT_EQ(fake.request_count(), 0u);
}

// The serialised body must be one line with its top-level members in this order. The first member
// sits after the opening brace at position 1, so the check `at > last` with last starting at 0
// already holds for it.
TEST(CompletionBody, MembersInByteOrderOnOneLine) {
  const std::string text = completion_body(Config{.url = "u", .model = "m", .max_tokens = 5}, "hi").dump();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  std::size_t last = 0;
  for (const char* member : {"\"max_tokens\"", "\"messages\"", "\"model\"", "\"reasoning_effort\"", "\"tool_choice\"",
                             "\"tools\""}) {
    const std::size_t at = text.find(member);
    ASSERT_NE(at, std::string::npos) << member;
    EXPECT_GT(at, last) << member;
    last = at;
  }
}

}  // namespace
}  // namespace vesk_answer::hosted
