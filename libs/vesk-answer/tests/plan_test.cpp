// The retrieval planner: the plan arguments, the reply's tool call, and the plan request as the
// service receives it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "answer_fixture.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_answer/hosted/plan_response.h"
#include "vesk_answer/planner/plan.h"
#include "vesk_testing/fake_http.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;
using planner::Plan;
using planner::Tool;
using testing::fixture;
using testing::json_string;
using testing::tool_reply;

// Wraps arguments in a reply with one tool call named plan_retrieval. A case can pass finish =
// "length" to imitate a reply that was cut off.
std::string plan_reply(std::string_view arguments, std::string_view finish = "tool_calls") {
  return tool_reply("plan_retrieval", arguments, finish);
}

// Plan::parse takes an object with exactly the members tool, query and hours, in any order. The
// query is trimmed (" deploy fix " becomes "deploy fix") and may hold at most 500 characters. It
// is counted in characters, not bytes: 500 three-byte characters (1500 bytes) pass, while 501
// ASCII characters fail. Hours must be a JSON integer from 1 to 720, so 24.0, 2e1 and "24" are
// refused even though their value is whole. memory and current_and_memory need a non-blank query;
// privacy and unsupported accept an empty one.
TEST(PlanParse, ReadsOnlyThreeMembersWithinTheirBounds) {
  const std::string q500(500, 'q');
  // 500 copies of a three-byte UTF-8 character, 1500 bytes in all.
  const std::string cjk500 = [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += "检";
    return s;
  }();
  struct Case {
    const char* name;
    std::string arguments;
    std::optional<Plan> plan;
  };
  const std::vector<Case> cases = {
      {"memory", R"({"tool":"memory","query":" deploy fix ","hours":168})", Plan{Tool::memory, "deploy fix", 168}},
      {"members in any order", R"({"hours":1,"query":"","tool":"privacy"})", Plan{Tool::privacy, "", 1}},
      {"720 hours", R"({"tool":"unsupported","query":"","hours":720})", Plan{Tool::unsupported, "", 720}},
      {"query of 500 characters", R"({"tool":"memory","query":")" + q500 + R"(","hours":24})",
       Plan{Tool::memory, q500, 24}},
      {"500 characters of three bytes each", R"({"tool":"memory","query":")" + cjk500 + R"(","hours":24})",
       Plan{Tool::memory, cjk500, 24}},
      {"query of 501 characters", R"({"tool":"memory","query":")" + q500 + R"(x","hours":24})", std::nullopt},
      {"fourth member", R"({"tool":"memory","query":"x","hours":24,"why":"z"})", std::nullopt},
      {"missing member", R"({"tool":"memory","query":"x"})", std::nullopt},
      {"tool outside the thirteen", R"({"tool":"calendar","query":"x","hours":24})", std::nullopt},
      {"tool not a string", R"({"tool":5,"query":"x","hours":24})", std::nullopt},
      {"query not a string", R"({"tool":"privacy","query":null,"hours":24})", std::nullopt},
      {"0 hours", R"({"tool":"privacy","query":"","hours":0})", std::nullopt},
      {"721 hours", R"({"tool":"privacy","query":"","hours":721})", std::nullopt},
      {"negative hours", R"({"tool":"privacy","query":"","hours":-5})", std::nullopt},
      {"24.0 hours", R"({"tool":"privacy","query":"","hours":24.0})", std::nullopt},
      {"hours with an exponent", R"({"tool":"privacy","query":"","hours":2e1})", std::nullopt},
      {"hours as a string", R"({"tool":"privacy","query":"","hours":"24"})", std::nullopt},
      {"memory with a blank query", R"({"tool":"memory","query":"   ","hours":24})", std::nullopt},
      {"current_and_memory with an empty query", R"({"tool":"current_and_memory","query":"","hours":24})",
       std::nullopt},
      {"not an object", R"(["memory","x",24])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // nlohmann parses positive integer literals as unsigned numbers, so these cases cover unsigned
    // hours; the line below covers signed ones.
    EXPECT_EQ(Plan::parse(json::parse(c.arguments)), c.plan);
  }
  // Values built in code carry signed integers.
  EXPECT_EQ(Plan::parse(json{{"tool", "work_state"}, {"query", ""}, {"hours", 3}}), (Plan{Tool::work_state, "", 3}));
}

// parse_plan_response picks its sentence by where the reply falls short. Any missing level
// (choices, first choice, message, tool_calls) gives "Missing question plan.". A finish_reason of
// "length" gives "Incomplete" even when the call itself is valid. A tool_calls array that is not
// exactly one plan_retrieval call is an invalid tool. Arguments that are absent or not a string
// are missing. A string that is not JSON, or holds a number too large to represent, is invalid.
// Parsed arguments that Plan::parse rejects are unsupported.
TEST(ParsePlanResponse, EachMissingPieceHasItsSentence) {
  const std::string good = R"({"tool":"memory","query":"release","hours":168})";
  // Puts a raw tool_calls array into a choice whose finish_reason is "stop", so a case can shape
  // the array directly.
  const auto calls = [](std::string_view tool_calls) {
    return R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","tool_calls":)" +
           std::string(tool_calls) + "}}]}";
  };
  // Arguments are given as a JSON-encoded string, as the service sends them. json_string adds the
  // quotes and escapes.
  const std::string one_call = R"({"function":{"name":"plan_retrieval","arguments":)" + json_string(good) + "}}";
  struct Case {
    const char* name;
    std::string reply;
    std::expected<Plan, std::string> expected;
  };
  const auto fails = [](const char* sentence) { return std::unexpected(std::string(sentence)); };
  const std::vector<Case> cases = {
      {"one valid call", plan_reply(good), Plan{Tool::memory, "release", 168}},
      {"not an object", "[]", fails("Missing question plan.")},
      {"no choices", "{}", fails("Missing question plan.")},
      {"empty choices", R"({"choices":[]})", fails("Missing question plan.")},
      {"empty first choice", R"({"choices":[{}]})", fails("Missing question plan.")},
      {"cut off", plan_reply(good, "length"), fails("Incomplete question plan.")},
      {"no message", R"({"choices":[{"finish_reason":"stop"}]})", fails("Missing question plan.")},
      {"empty message", R"({"choices":[{"message":{}}]})", fails("Missing question plan.")},
      {"no tool calls", R"({"choices":[{"message":{"content":"memory"}}]})", fails("Missing question plan.")},
      {"no calls at all", calls("[]"), fails("Invalid question tool.")},
      {"two valid calls", calls("[" + one_call + "," + one_call + "]"), fails("Invalid question tool.")},
      {"another tool", plan_reply(good).replace(plan_reply(good).find("plan_retrieval"), 14, "plan_retrievaX"),
       fails("Invalid question tool.")},
      {"arguments as an object", calls(R"([{"function":{"name":"plan_retrieval","arguments":)" + good + "}}]"),
       fails("Missing plan arguments.")},
      {"arguments missing", calls(R"([{"function":{"name":"plan_retrieval"}}])"), fails("Missing plan arguments.")},
      {"arguments not JSON", plan_reply("{tool: memory}"), fails("Invalid plan arguments.")},
      {"arguments with a number out of range", plan_reply(R"({"tool":"memory","query":"q","hours":17e671})"),
       fails("Invalid plan arguments.")},
      {"arguments not a plan", plan_reply(R"({"tool":"memory","query":"","hours":24})"),
       fails("Unsupported question plan.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_plan_response(json::parse(c.reply)), c.expected);
  }
}

// nlohmann serialises object keys in sorted order, which is why max_tokens comes first and model
// follows messages. The body caps the reply at 400 tokens, turns parallel tool calls off, forces
// plan_retrieval, and gives it a strict schema. In that schema, hours is an integer from 1 to 720
// and tool is one of thirteen names.
std::string expected_plan_body(std::string_view model, std::string_view question) {
  return R"({"max_tokens":400,"messages":[{"content":)" + json_string(fixture("planner_system_prompt.txt")) +
         R"(,"role":"system"},{"content":)" + json_string(question) + R"(,"role":"user"}],"model":)" +
         json_string(model) +
         R"(,"parallel_tool_calls":false,"tool_choice":{"function":{"name":"plan_retrieval"},"type":"function"},)"
         R"("tools":[{"function":{"description":"Select the required data tool","name":"plan_retrieval",)"
         R"("parameters":{"additionalProperties":false,"properties":{"hours":{"maximum":720,"minimum":1,)"
         R"("type":"integer"},"query":{"type":"string"},"tool":{"enum":["current_screen","current_and_memory",)"
         R"("work_state","app_frequency","message_frequency","memory","agent_history","team_precedent",)"
         R"("attention_history","delivery_audit","correction_audit","privacy","unsupported"],"type":"string"}},)"
         R"("required":["tool","query","hours"],"type":"object"},"strict":true},"type":"function"}]})";
}

// Pins the fixture's size, newline count and lack of a final newline. An edited or re-saved prompt
// file then fails here, instead of only as an unexplained body mismatch below.
TEST(PlannerPrompt, FixtureIsTheWholePrompt) {
  const std::string prompt = fixture("planner_system_prompt.txt");
  EXPECT_EQ(prompt.size(), 2748u);
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 14);
  EXPECT_NE(prompt.back(), '\n');
}

// The key in the question is replaced by a numbered placeholder before sending. The body must
// equal the expected one built from the redacted question, and the signed token travels as a
// Bearer credential.
TEST(PlanRequest, SendsTheExactBodyWithTheQuestionRedacted) {
  vesk_testing::FakeHttp fake;
  auto planner = testing::unregistered_answerer(fake);
  const std::string key = "sk_live_" + std::string(24, '7');
  fake.reply_json(plan_reply(R"({"tool":"memory","query":"rotate [redacted:1]","hours":48})"));
  const auto plan = planner->plan("when did I rotate " + key + "?");
  ASSERT_TRUE(plan.has_value()) << plan.error();
  // Placeholders stay in the plan: it never gets the credential back.
  EXPECT_EQ(*plan, (Plan{Tool::memory, "rotate [redacted:1]", 48}));
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v1/chat/completions");
  EXPECT_EQ(requests[0].body, expected_plan_body("test-model", "when did I rotate [redacted:1]?"));
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + testing::kSignedToken);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

// 4000 three-byte characters (12000 bytes) are accepted. A 4001st character is refused with
// "Question planning is unavailable." before any request is made, so the fake counts only one.
TEST(PlanRequest, CountsTheQuestionInCharacters) {
  vesk_testing::FakeHttp fake;
  auto planner = testing::unregistered_answerer(fake);
  std::string question;
  for (int i = 0; i < 4000; ++i) question += "问";
  fake.reply_json(plan_reply(R"({"tool":"unsupported","query":"","hours":1})"));
  EXPECT_TRUE(planner->plan(question).has_value());
  EXPECT_EQ(planner->plan(question + "x"), std::unexpected(std::string("Question planning is unavailable.")));
  EXPECT_EQ(fake.request_count(), 1u);
}

// Padding with trailing spaces keeps the JSON valid, so only the byte count changes: 16384 bytes
// parse, and 16385 give "Question plan was too large.".
TEST(PlanRequest, ReadsAtMost16384Bytes) {
  const std::string arguments = R"({"tool":"privacy","query":"","hours":24})";
  const auto padded = [&](std::size_t size) {
    std::string body = plan_reply(arguments);
    body.resize(size, ' ');
    return body;
  };
  vesk_testing::FakeHttp fake;
  auto planner = testing::unregistered_answerer(fake);
  fake.reply_json(padded(16'384));
  EXPECT_EQ(planner->plan("q"), (Plan{Tool::privacy, "", 24}));
  fake.reply_json(padded(16'385));
  EXPECT_EQ(planner->plan("q"), std::unexpected(std::string("Question plan was too large.")));
}

// An error status and a redirect both give the retry sentence; a redirect is treated as a failure,
// not as a plan. Invalid UTF-8 cannot be read at all. Text that is not JSON, or a number out of
// range, is invalid. Valid JSON with no plan falls through to parse_plan_response's own sentence.
TEST(PlanRequest, EachFailedRequestHasItsSentence) {
  const std::string retry = "I couldn\u2019t plan this question. Please try again.";
  struct Case {
    const char* name;
    vesk_testing::ScriptedReply reply;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"error status", {.status = 429, .body = "{}", .headers = {}}, retry},
      {"redirect", {.status = 301, .body = "", .headers = {{"Location", "http://127.0.0.1:9/"}}}, retry},
      {"not UTF-8", {.status = 200, .body = "{\"x\":\"\xff\"}", .headers = {}}, "Could not read question plan."},
      {"not JSON", {.status = 200, .body = "plan: memory", .headers = {}}, "Invalid question plan."},
      {"a number out of range", {.status = 200, .body = R"({"choices":17e671})", .headers = {}},
       "Invalid question plan."},
      {"no plan in it", {.status = 200, .body = "{}", .headers = {}}, "Missing question plan."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vesk_testing::FakeHttp fake;
    fake.reply(c.reply);
    EXPECT_EQ(testing::unregistered_answerer(fake)->plan("q"), std::unexpected(c.sentence));
  }
}

TEST(PlanRequest, AServiceThatNeverAnswersTimesOut) {
  vesk_testing::FakeHttp fake;
  // The fake never answers. The answer time-out given below is 3600, so only the plan's own limit
  // can end the wait.
  fake.reply_hang();
  // The plan's own 15-second limit applies, whatever the answer's time-out is.
  EXPECT_EQ(testing::unregistered_answerer(fake, 3600)->plan("q"),
            std::unexpected(std::string("I couldn\u2019t plan this question. Please try again.")));
}

// A closed loopback port makes the connection fail. That ends in the same retry sentence as an
// error status or a time-out.
TEST(PlanRequest, NobodyListening) {
  const auto planner = Hosted::managed(
      Config{.url = "http://127.0.0.1:" + std::to_string(vesk_testing::closed_loopback_port()) + "/chat/completions",
             .model = "m"},
      testing::kSignedToken);
  ASSERT_NE(planner, nullptr);
  EXPECT_EQ(planner->plan("q"), std::unexpected(std::string("I couldn\u2019t plan this question. Please try again.")));
}

}  // namespace
}  // namespace vesk_answer::hosted
