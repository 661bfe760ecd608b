// The exact bytes of every request builder and the lane each travels on.
#include <gtest/gtest.h>

#include <vector>

#include "vesk_app/request_lines.h"

namespace vesk_app {
namespace {

using namespace requests;

// One row of the table: a label printed with any failed expectation, the line a builder produced,
// and the exact text that line must have.
struct Case {
  const char* what;
  RequestLine line;
  // Compared with the whole of line.text, so member order, spacing and which optional members
  // appear all count.
  const char* bytes;
};

// Every builder in the table travels on the asks lane; only ask, checked below, uses the answers
// lane.
TEST(RequestLinesTest, EveryBuilderWritesItsExactLine) {
  // A negative id is included to show that frame ids are written as signed integers, in the order
  // given.
  const std::vector<std::int64_t> frames = {3, -4};
  // Absent optionals are handled per builder, as the expected texts show: until_ms and keep are
  // written as null, while app_name, the outcome's node_id, confidence and sources, the stance and
  // the quiet hours are left out. In the route case, 0.6445 is expected as 645 thousandths (644.5
  // rounded up) and 0.5 as 500; the unset flags read false and policy_available reads true.
  const Case cases[] = {
      {"status", status(), R"({"op":"status"})"},
      {"hello", hello(), R"({"op":"hello"})"},
      {"onboarding", complete_onboarding(true, false, true, false),
       R"({"op":"complete_onboarding","answer_generation":true,"embeddings":false,"relations":true,"profile":false})"},
      {"capture, no end", set_capture(true, std::nullopt), R"({"op":"set_capture","paused":true,"until_ms":null})"},
      {"capture, end", set_capture(false, 1700000000000), R"({"op":"set_capture","paused":false,"until_ms":1700000000000})"},
      {"injection", set_injection(true, std::nullopt), R"({"op":"set_injection","enabled":true,"until_ms":null})"},
      {"tier", set_tier("relations", true), R"({"op":"set_tier","name":"relations","enabled":true})"},
      {"merge, no keep", judge_merge(7, std::nullopt), R"({"op":"judge_merge","proposal_id":7,"keep":null})"},
      {"merge, keep", judge_merge(7, 42), R"({"op":"judge_merge","proposal_id":7,"keep":42})"},
      {"search", search("a/b", 25), R"({"op":"search","query":"a/b","limit":25})"},
      {"negative id", why(-9), R"({"op":"why","node_id":-9})"},
      {"claim", correct_claim("x", "stale", frames),
       R"({"op":"correct_claim","claim_text":"x","judgement":"stale","frame_ids":[3,-4]})"},
      {"block app, no name", block_app("com.x", std::nullopt), R"({"op":"block_app","bundle_id":"com.x"})"},
      {"block app, name", block_app("com.x", "X"), R"({"op":"block_app","bundle_id":"com.x","app_name":"X"})"},
      {"deliveries default", recent_deliveries(), R"({"op":"recent_deliveries","limit":20})"},
      {"outcome, only required", record_interjection_outcome(std::nullopt, "task", "shown", std::nullopt, std::nullopt),
       R"({"op":"record_interjection_outcome","item_kind":"task","outcome":"shown"})"},
      {"outcome, all", record_interjection_outcome(5, "task", "opened", 0.25, 2),
       R"({"op":"record_interjection_outcome","node_id":5,"item_kind":"task","outcome":"opened","confidence":0.25,"sources":2})"},
      {"stance cleared", set_interjection_kind_stance("task", std::nullopt),
       R"({"op":"set_interjection_kind_stance","item_kind":"task"})"},
      {"signals without since", interjection_signals(), R"({"op":"interjection_signals"})"},
      {"policy, no quiet hours", set_delivery_policy(true, 2, 60, false, std::nullopt, std::nullopt),
       R"({"op":"set_delivery_policy","human_enabled":true,"daily_limit":2,"retry_minutes":60,"reopened_enabled":false})"},
      {"policy, quiet hours", set_delivery_policy(false, 0, 5, true, 22, 7),
       R"({"op":"set_delivery_policy","human_enabled":false,"daily_limit":0,"retry_minutes":5,"reopened_enabled":true,"quiet_start_hour":22,"quiet_end_hour":7})"},
      {"route, half rounds up", route_delivery({.relevance = 0.6445, .minimum = 0.5}),
       R"({"op":"route_delivery","relevance_millis":645,"minimum_relevance_millis":500,"policy_available":true,"policy_allows":false,"fresh":false,"muted":false,"cooling_down":false,"within_budget":false,"agent_can_act":false,"requires_human":false,"interruption_safe":false})"},
      {"next interjection", next_semantic_interjection(true, 23),
       R"({"op":"next_semantic_interjection","interruption_safe":true,"local_hour":23})"},
      {"human delivery", record_human_delivery(1, 640, "human", "interrupted_human"),
       R"({"op":"record_human_delivery","node_id":1,"relevance_millis":640,"route":"human","reason":"interrupted_human"})"},
  };
  // Each row is checked for both its bytes and its lane, and c.what names the failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.text, c.bytes) << c.what;
    EXPECT_EQ(c.line.lane, Lane::asks) << c.what;
  }
}

// ask is the one builder whose line goes on the answers lane rather than asks.
TEST(RequestLinesTest, QuestionGoesOnTheAnswersLane) { EXPECT_EQ(requests::ask("why?").lane, Lane::answers); }

// Text values are escaped by the writer, the tier name included, so no value can break the line
// or add a member.
TEST(RequestLinesTest, TextValuesAreEscaped) {
  EXPECT_EQ(requests::ask("say \"hi\"\\\n").text, R"({"op":"ask","question":"say \"hi\"\\\n"})");
  // A tier name shaped to close the string and add members stays inside the name value, so the
  // line has a single enabled member, and it is true.
  EXPECT_EQ(set_tier("a\",\"enabled\":false,\"x\":\"", true).text,
            R"({"op":"set_tier","name":"a\",\"enabled\":false,\"x\":\"","enabled":true})");
  EXPECT_EQ(rename(1, "\x01").text, R"({"op":"rename","node_id":1,"label":"\u0001"})");
}

}  // namespace
}  // namespace vesk_app
