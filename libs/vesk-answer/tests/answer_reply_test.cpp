// Reading the answer service's reply: every failure category and sentence, the fall-backs for where
// the answer text sits, and failures of the exchange itself.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "answer_fixture.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_testing/fake_http.h"

namespace vesk_answer::hosted {
namespace {

using testing::answer_reply;
using testing::json_string;
using testing::tool_reply;

// One claim citing snippet 1. Every ask in the table sends exactly one snippet, so that citation
// is in range and the answer text is "You shipped it.".
constexpr std::string_view kOneClaim = R"({"claims":[{"text":"You shipped it.","sources":[1]}]})";
// The sentence expected when corrections leave no claim standing, which differs from the "no
// usable claims" failure given when there were no corrections.
const std::string kConflict =
    "The available evidence only supports a claim you previously corrected, so I cannot repeat it as fact.";

// The reset is left empty for rows where the x-ratelimit-reset header is missing or is not a whole
// number in int64 range.
AnswerError http(std::uint16_t status, std::string category, std::optional<std::int64_t> reset = std::nullopt) {
  return AnswerError{AnswerError::Http{status, std::move(category), reset}};
}
// A reply with status 200 that cannot be used is the same Http alternative as an error status. Its
// category carries the sentence, so equality checks both the 200 and the exact wording.
AnswerError unusable(std::string sentence) { return http(200, std::move(sentence)); }

vesk_testing::ScriptedReply reply(std::string body, int status = 200, vesk_testing::HttpHeaders headers = {}) {
  return vesk_testing::ScriptedReply{.status = status, .body = std::move(body), .headers = std::move(headers)};
}
// An error-shaped body with only the reset header varying, so each row differs only in the status
// and the header text.
vesk_testing::ScriptedReply reset_header(int status, std::string value) {
  return reply(R"({"error":"slow down"})", status, {{"x-ratelimit-reset", std::move(value)}});
}
// The message is spliced in as raw JSON, so callers pass object text. The finish reason is escaped
// with json_string.
std::string message_reply(std::string_view message, std::string_view finish = "stop") {
  return R"({"choices":[{"finish_reason":)" + json_string(finish) + R"(,"message":)" + std::string(message) + "}]}";
}

// Its claim has the same fingerprint as kOneClaim's text. Its cutoff of 10 is at or after the
// single snippet's capture time of 5, so the stale rule removes the claim.
const Correction kStale{.feedback_id = 1, .kind = "stale", .claim = "you shipped it", .rejected_sources = {},
                        .cutoff_ms = 10};

struct Case {
  const char* name;
  vesk_testing::ScriptedReply reply;
  std::variant<AnswerError, std::string> expected;  // the failure, or the answer's text
  // Only the two conflict rows set corrections. Every other row asks with none, so the answer's
  // claims stay as parsed.
  std::vector<Correction> corrections = {};
};

// Each row gets a fresh fake and answerer, so nothing carries over between rows. The reset header
// is taken only as a whole decimal with an optional sign that fits in int64. "+42" gives 42, "-3"
// gives -3, and "-9223372036854775808" gives INT64_MIN. "1.5", "12s", a bare "+" and INT64_MAX
// plus one give no reset, but the status and its reason phrase are still reported. A successful
// reply that cannot be used comes back as status 200 with a sentence in the category.
TEST(AnswerReply, EachReplyGivesItsAnswerOrFailure) {
  // The text is looked for first in a submit_cited_answer call, whose arguments may be an object
  // or a string holding JSON. Arguments of any other type stop the search at that call, so the
  // later valid call is ignored and the message content is used. A finish reason of "length"
  // reports truncation even when the arguments parse. Prose around one object, or JSON inside a
  // JSON string, still yields the claims. 17e671 inside the arguments counts as malformed answer
  // JSON, not as a failure of the exchange.
  const std::vector<Case> cases = {
      {"rate limited with a reset time", reset_header(429, "1700000000"), http(429, "Too Many Requests", 1700000000)},
      {"reset with a plus sign", reset_header(503, "+42"), http(503, "Service Unavailable", 42)},
      {"reset with a minus sign", reset_header(500, "-3"), http(500, "Internal Server Error", -3)},
      {"reset with a decimal point", reset_header(429, "1.5"), http(429, "Too Many Requests")},
      {"reset with a letter", reset_header(429, "12s"), http(429, "Too Many Requests")},
      {"reset of a sign alone", reset_header(429, "+"), http(429, "Too Many Requests")},
      {"reset out of range", reset_header(429, "9223372036854775808"), http(429, "Too Many Requests")},
      {"reset at the smallest value", reset_header(429, "-9223372036854775808"),
       http(429, "Too Many Requests", INT64_MIN)},
      {"error status without a reset", reply("{}", 401), http(401, "Unauthorized")},
      {"no choices", reply("{}"), unusable("the provider returned no content")},
      {"empty choices", reply(R"({"choices":[]})"), unusable("the provider returned no content")},
      {"no message", reply(R"({"choices":[{"finish_reason":"stop"}]})"), unusable("the provider returned no content")},
      {"empty content", reply(message_reply(R"({"content":""})")), unusable("the provider returned no content")},
      {"tool call of another name, no content", reply(tool_reply("other_tool", kOneClaim)),
       unusable("the provider returned no content")},
      {"tool call of another name, content used",
       reply(message_reply(R"({"content":)" + json_string(kOneClaim) +
                           R"(,"tool_calls":[{"function":{"name":"other","arguments":"{}"}}]})")),
       std::string("You shipped it.")},
      {"arguments as an object",
       reply(message_reply(R"({"tool_calls":[{"function":{"name":"submit_cited_answer","arguments":)" +
                           std::string(kOneClaim) + "}}]}")),
       std::string("You shipped it.")},
      {"arguments as a string", reply(answer_reply(kOneClaim)), std::string("You shipped it.")},
      {"arguments of another type end the search, content used",
       reply(message_reply(R"({"content":)" + json_string(kOneClaim) +
                           R"(,"tool_calls":[{"function":{"name":"submit_cited_answer","arguments":5}},)"
                           R"({"function":{"name":"submit_cited_answer","arguments":"{\"claims\":[]}"}}]})")),
       std::string("You shipped it.")},
      {"empty arguments", reply(answer_reply("")), unusable("the provider returned prose instead of cited answer JSON")},
      {"truncated though complete", reply(tool_reply("submit_cited_answer", kOneClaim, "length")),
       unusable("the provider truncated the structured answer")},
      {"prose around one object",
       reply(answer_reply("Here you go: " + std::string(kOneClaim) + " -- hope that helps")),
       std::string("You shipped it.")},
      {"JSON in a JSON string", reply(answer_reply(json_string(kOneClaim))), std::string("You shipped it.")},
      {"malformed JSON", reply(answer_reply(R"({"claims":[{"text":)")),
       unusable("the provider returned malformed structured answer JSON")},
      {"a number out of range in the structured answer",
       reply(answer_reply(R"({"claims":[{"text":"You shipped it.","sources":[17e671]}]})")),
       unusable("the provider returned malformed structured answer JSON")},
      {"prose only", reply(answer_reply("I cannot tell from the snippets.")),
       unusable("the provider returned prose instead of cited answer JSON")},
      {"claims not an array", reply(answer_reply(R"({"claims":"none"})")), unusable("the provider returned no claims")},
      {"no claims member", reply(answer_reply(R"({"answer":"x"})")), unusable("the provider returned no claims")},
      {"empty claims, no corrections", reply(answer_reply(R"({"claims":[]})")),
       unusable("the provider returned no usable claims")},
      {"empty claims with a correction", reply(answer_reply(R"({"claims":[]})")), kConflict, {kStale}},
      {"every claim corrected away", reply(answer_reply(kOneClaim)), kConflict, {kStale}},
      {"two claims joined by one space",
       reply(answer_reply(R"({"claims":[{"text":"One.","sources":[1]},{"text":" Two. ","sources":[]}]})")),
       std::string("One. Two.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_testing::FakeHttp fake;
    // A signed-token answerer, so the one scripted reply answers the completion request itself and
    // no registration comes first.
    auto answerer = testing::unregistered_answerer(fake);
    fake.reply(c.reply);
    // One snippet captured at 5 makes source 1 valid and places it within kStale's cutoff of 10.
    const auto answer = answerer->answer(
        Ask{.question = "did I ship?", .snippets = {"shipped v2"}, .captured_at_ms = {5}, .corrections = c.corrections});
    if (const auto* error = std::get_if<AnswerError>(&c.expected)) {
      // The streamed text is evaluated only when the assertion fails, that is, when a value is
      // present, so the dereference is reached only then.
      ASSERT_FALSE(answer.has_value()) << answer->text;
      EXPECT_EQ(answer.error(), *error) << answer.error().debug();
    } else {
      // Likewise, error() is streamed only when there is no value.
      ASSERT_TRUE(answer.has_value()) << answer.error().debug();
      EXPECT_EQ(answer->text, std::get<std::string>(c.expected));
    }
  }
}

// With two snippets, only sources 1 and 2 are valid. In "Kept." the 0 and the 9 are miscited (2),
// and 2 becomes index 1. "Dropped." cites only 7, so its one miscitation brings the count to 3 and
// the claim itself is dropped (1). "Bare." has no sources and survives with none. The text joins
// the survivors with one space.
TEST(AnswerReply, CarriesTheCitationCountersAndTheSurvivingClaims) {
  vesk_testing::FakeHttp fake;
  auto answerer = testing::unregistered_answerer(fake);
  fake.reply_json(answer_reply(
      R"({"claims":[{"text":"Kept.","sources":[0,2,9]},{"text":"Dropped.","sources":[7]},{"text":"Bare."}]})"));
  const auto answer = answerer->answer(Ask{.question = "q", .snippets = {"a", "b"}});
  ASSERT_TRUE(answer.has_value()) << answer.error().debug();
  EXPECT_EQ(answer->text, "Kept. Bare.");
  // Sources are stored zero-based, so the cited 2 appears as {1}.
  EXPECT_EQ(answer->claims, (std::vector<Claim>{{"Kept.", {1}, {}}, {"Bare.", {}, {}}}));
  EXPECT_EQ(answer->miscited_citations, 3u);
  EXPECT_EQ(answer->dropped_claims, 1u);
}

// The exchange's own failures all come back as Other with the client's description.
TEST(AnswerReply, FailuresOfTheExchangeAreOther) {
  // ASSERT inside the lambda ends only the lambda, so each block's later checks still run after it
  // returns.
  const auto expect_other = [](const std::expected<Answer, AnswerError>& answer) {
    ASSERT_FALSE(answer.has_value());
    const auto* other = std::get_if<AnswerError::Other>(&answer.error().value);
    ASSERT_NE(other, nullptr) << answer.error().debug();
    EXPECT_FALSE(other->message.empty());
  };
  {
    SCOPED_TRACE("not JSON: the reader's message with line and column");
    vesk_testing::FakeHttp fake;
    fake.reply_json("{\n  \"choices\": oops");
    const auto answer = testing::unregistered_answerer(fake)->answer(Ask{.question = "q"});
    expect_other(answer);
    EXPECT_NE(std::get<AnswerError::Other>(answer.error().value).message.find(" at line 2 column "), std::string::npos)
        << answer.error().debug();
  }
  {
    SCOPED_TRACE("a number out of range: the reader's message, without a position");
    vesk_testing::FakeHttp fake;
    // The overflowing number is in the reply's envelope, outside the answer's arguments. Here it
    // makes the whole exchange fail as Other, with no position in the message.
    fake.reply_json(R"({"choices":[{"message":{"content":"x"}}],"created":17e671})");
    const auto answer = testing::unregistered_answerer(fake)->answer(Ask{.question = "q"});
    expect_other(answer);
    EXPECT_NE(std::get<AnswerError::Other>(answer.error().value).message.find("number overflow"), std::string::npos)
        << answer.error().debug();
  }
  {
    SCOPED_TRACE("not UTF-8");
    vesk_testing::FakeHttp fake;
    // The bytes inside the string are not valid UTF-8, so the body is refused as Other.
    fake.reply_json("{\"choices\":\"\xff\xfe\"}");
    expect_other(testing::unregistered_answerer(fake)->answer(Ask{.question = "q"}));
  }
  {
    SCOPED_TRACE("nesting too deep to read");
    vesk_testing::FakeHttp fake;
    // 100,000 nested arrays, expected to fail as Other rather than produce an answer.
    fake.reply_json(std::string(100'000, '[') + std::string(100'000, ']'));
    expect_other(testing::unregistered_answerer(fake)->answer(Ask{.question = "q"}));
  }
  {
    SCOPED_TRACE("a reply body larger than the answerer reads");
    vesk_testing::FakeHttp fake;
    // 2 << 20 is 2,097,152 'x' characters inside one claim, which is over the size the answerer
    // reads.
    fake.reply_json(answer_reply(R"({"claims":[{"text":")" + std::string(2 << 20, 'x') + R"("}]})"));
    expect_other(testing::unregistered_answerer(fake)->answer(Ask{.question = "q"}));
  }
  {
    SCOPED_TRACE("nobody listening");
    auto answerer = Hosted::managed(
        Config{.url = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/chat/completions",
               .model = "m"},
        testing::kSignedToken);
    ASSERT_NE(answerer, nullptr);
    expect_other(answerer->answer(Ask{.question = "q"}));
  }
  {
    SCOPED_TRACE("a service that never answers: the whole request's time-out");
    vesk_testing::FakeHttp fake;
    fake.reply_hang();
    // The trace names the whole request's time-out. The second argument to unregistered_answerer
    // is the only setting that differs from the other blocks.
    expect_other(testing::unregistered_answerer(fake, 1)->answer(Ask{.question = "q"}));
  }
}

// The 307 points at a second, live fake. The answerer must fail as Other after one request, and
// the second fake must see nothing.
TEST(AnswerReply, ARedirectIsNotFollowed) {
  vesk_testing::FakeHttp elsewhere;
  vesk_testing::FakeHttp fake;
  fake.reply(reply("", 307, {{"Location", elsewhere.url("/chat/completions")}}));
  const auto answer = testing::unregistered_answerer(fake)->answer(Ask{.question = "q"});
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(std::holds_alternative<AnswerError::Other>(answer.error().value)) << answer.error().debug();
  EXPECT_EQ(fake.request_count(), 1u);
  EXPECT_EQ(elsewhere.request_count(), 0u);
}

}  // namespace
}  // namespace vesk_answer::hosted
