// Reading requests: the envelope's faults with their categories and positions, and the member
// rules of every op table.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_proto/request.h"

namespace {

using vesk_server::proto::ClaimJudgement;
using vesk_server::proto::malformed_request_message;
using vesk_server::proto::ReadCategory;
using vesk_server::proto::Request;
using vesk_server::proto::WorkScopeHint;
using R = Request;

// Short names for the three categories a read fault can carry.
constexpr auto kSyntax = ReadCategory::syntax;
constexpr auto kData = ReadCategory::data;
constexpr auto kEof = ReadCategory::end_of_input;

// One envelope fault: the input, its category, and where it was found. Lines count from 1. The
// column is the number of characters consumed on that line when reading stopped. Examples: ""
// stops at column 0, "   \t" at 4, and "x" at 1.
struct ReadFault {
  std::string line;
  ReadCategory category;
  std::size_t at_line;
  std::size_t at_column;
};

// Builds depth opening brackets followed by as many closing ones. For example, nested(2) gives
// "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ProtoRequestRead, EnvelopeFaultsCarryCategoryAndPosition) {
  const std::vector<ReadFault> faults = {
      // end of input
      {"", kEof, 1, 0},
      {"   \t", kEof, 1, 4},
      {R"({"op":"why","node_id":7)", kEof, 1, 23},
      {R"({"op":"why","node_id":)", kEof, 1, 22},
      {R"({"op":"ask","question":"unterminated)", kEof, 1, 36},
      {R"(["why",7)", kEof, 1, 8},
      {"{\"op\":\"why\",\n\"node_id\":7", kEof, 2, 11},
      // not JSON
      {"x", kSyntax, 1, 1},
      {"hello", kSyntax, 1, 1},
      {R"({"op":"why","node_id":7} x)", kSyntax, 1, 26},
      {R"({"op":"why","node_id":7}})", kSyntax, 1, 25},
      {R"({"op":"top",})", kSyntax, 1, 13},
      {R"({"op" "top"})", kSyntax, 1, 7},
      {R"({"op":"top" "limit":1})", kSyntax, 1, 13},
      {R"({op:"top"})", kSyntax, 1, 2},
      {R"({"op":"top","limit":01})", kSyntax, 1, 22},
      {R"({"op":"top","limit":1e999})", kSyntax, 1, 25},
      {R"({"op":"top","limit":tru})", kSyntax, 1, 24},
      {"{\"op\":\"ask\",\"question\":\"a\tb\"}", kSyntax, 1, 26},
      {R"({"op":"ask","question":"\q"})", kSyntax, 1, 26},
      {"{\"op\":\"ask\",\"question\":\"\xff\"}", kSyntax, 1, 25},
      {R"({"op":"top","x":)" + nested(127) + "}", kSyntax, 1, 143},
      // not a request
      {"5", kData, 1, 1},
      {R"("top")", kData, 1, 5},
      {"true", kData, 1, 4},
      {"null", kData, 1, 4},
      {R"({"limit":5})", kData, 1, 11},
      {"[]", kData, 1, 2},
      {"{}", kData, 1, 2},
      {R"({"op":"top","op":"top"})", kData, 1, 16},
      {R"({"op":"TOP"})", kData, 1, 11},
      {R"({"op":5})", kData, 1, 7},
      {R"({"op":null})", kData, 1, 10},
      {R"({"op":["top"]})", kData, 1, 6},
      {R"([5])", kData, 1, 2},
  };
  // Category, line and column are each checked, so a fault placed one character off fails.
  for (const ReadFault& f : faults) {
    auto r = Request::deserialize(f.line);
    ASSERT_FALSE(r.has_value()) << f.line;
    EXPECT_EQ(r.error().category, f.category) << f.line << " : " << r.error().text();
    EXPECT_EQ(r.error().line, f.at_line) << f.line << " : " << r.error().text();
    EXPECT_EQ(r.error().column, f.at_column) << f.line << " : " << r.error().text();
  }
}

TEST(ProtoRequestRead, NestingUpTo127LevelsReads) {
  // The request's own object is the first level; 126 more arrays make 127.
  EXPECT_TRUE(Request::deserialize(R"({"op":"top","x":)" + nested(126) + "}").has_value());
  // Far deeper input stops at the limit instead of recursing.
  auto deep = Request::deserialize(R"({"op":"top","x":)" + std::string(100000, '['));
  // The unclosed brackets never reach the end of the input. The recursion limit is hit first, so
  // the fault is syntax rather than end of input.
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().category, kSyntax);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
}

// Every line here is well-formed JSON that breaks a member rule. Each such fault is data with line
// and column 0. Names are case-sensitive: "Paused" does not satisfy the required `paused`, and
// "Stale" is no judgement. local_hour and daily_limit are refused at 256, past u8, while a
// local_hour of 200 reads below. Integer members refuse 7.0, 1e2 and -0. node_id refuses
// 9223372036854775808, one past the largest i64. A duplicated known member is refused.
TEST(ProtoRequestRead, MemberFaultsAreDataFaultsWithoutPosition) {
  const std::vector<std::string> lines = {
      R"({"op":"top","limit":null})",
      R"({"op":"top","limit":-1})",
      R"({"op":"top","limit":5.0})",
      R"({"op":"why"})",
      R"({"op":"why","node_id":7,"node_id":8})",
      R"({"op":"why","node_id":7.0})",
      R"({"op":"why","node_id":"7"})",
      R"({"op":"why","node_id":9223372036854775808})",
      R"({"op":"why","node_id":-0})",
      R"({"op":"why","node_id":1e2})",
      R"({"op":"search","limit":5})",
      R"({"op":"proposals","limit":-1})",
      R"({"op":"correct_claim","claim_text":"c","judgement":"Stale"})",
      R"({"op":"correct_claim","claim_text":"c","judgement":"wrong"})",
      R"({"op":"correct_claim","claim_text":"c","judgement":{"stale":null,"fact_wrong":null}})",
      R"({"op":"correct_claim","claim_text":"c","judgement":{"stale":1}})",
      R"({"op":"correct_claim","claim_text":"c","judgement":5})",
      R"({"op":"correct_claim","claim_text":"c","judgement":"stale","frame_ids":[4,"5"]})",
      R"({"op":"correct_claim","claim_text":"c","judgement":"stale","frame_ids":null})",
      R"({"op":"dedupe","apply":null})",
      R"({"op":"dedupe","apply":1})",
      R"({"op":"rename","node_id":1})",
      R"({"op":"complete_onboarding","embeddings":true,"relations":true,"profile":true})",
      R"({"op":"complete_onboarding","answer_generation":true,"embeddings":null})",
      R"({"op":"set_capture","paused":"true"})",
      R"({"op":"set_capture","paused":1})",
      R"({"op":"set_capture","Paused":true})",
      R"({"op":"block_app","app_name":"Example"})",
      R"({"op":"unblock_app","rule_id":"12"})",
      R"({"op":"unblock_app","rule_id":12.0})",
      R"({"op":"forget_entity","node_id":null})",
      R"({"op":"forget_session","external_id":"x"})",
      R"({"op":"next_semantic_interjection","interruption_safe":true,"local_hour":null})",
      R"({"op":"next_semantic_interjection","interruption_safe":true,"local_hour":256})",
      R"({"op":"set_delivery_policy","human_enabled":true,"daily_limit":256,"retry_minutes":1,"reopened_enabled":true})",
      R"({"op":"inject","scope":"claude"})",
      R"({"op":"inject","scope":5})",
      R"({"op":"inject","scope":{"agent":"a","agent":"b"}})",
      R"({"op":"inject","scope":["a","b","c","d",1,2,3]})",
      R"({"op":"inject","scope":{"task_id":"1"}})",
      // arrays of the wrong length
      R"(["status",1])",
      R"(["why"])",
      R"(["why",7,8])",
      R"(["judge_merge",3])",
      R"(["set_tier","profile"])",
      R"(["forget_session","x"])",
      R"(["policy_status",null])",
      R"(["reset_learned_policy",1])",
      R"(["reset_interjection_learning",{}])",
  };
  // Each line must fail as data without a position, whatever op it names.
  for (const std::string& line : lines) {
    auto r = Request::deserialize(line);
    ASSERT_FALSE(r.has_value()) << line;
    EXPECT_EQ(r.error().category, kData) << line << " : " << r.error().text();
    EXPECT_EQ(r.error().line, 0u) << line;
    EXPECT_EQ(r.error().column, 0u) << line;
  }
}

// Each line is built from the eleven names, giving 500 to each millis member and true to the rest.
// Passing "" leaves nothing out, because no name is empty.
TEST(ProtoRequestRead, RouteDeliveryNeedsEveryMember) {
  const std::vector<std::string> names = {"relevance_millis", "minimum_relevance_millis", "policy_available",
                                          "policy_allows",    "fresh",                    "muted",
                                          "cooling_down",     "within_budget",            "agent_can_act",
                                          "requires_human",   "interruption_safe"};
  auto line_without = [&](const std::string& left_out) {
    std::string line = R"({"op":"route_delivery")";
    for (const auto& n : names) {
      if (n == left_out) continue;
      line += ",\"" + n + "\":" + (n.ends_with("millis") ? "500" : "true");
    }
    return line + "}";
  };
  EXPECT_TRUE(Request::deserialize(line_without("")).has_value());
  for (const auto& n : names) {
    auto r = Request::deserialize(line_without(n));
    ASSERT_FALSE(r.has_value()) << n;
    EXPECT_EQ(r.error().message, "missing field `" + n + "`");
  }
  // Starting from a line without relevance_millis, each bad value is inserted before the closing
  // brace. 65536 is one past u16, -1 is negative, and 500.0 is not an integer.
  for (std::string v : {"65536", "-1", "500.0"}) {
    std::string line = line_without("relevance_millis");
    line.insert(line.size() - 1, ",\"relevance_millis\":" + v);
    EXPECT_FALSE(Request::deserialize(line).has_value()) << v;
  }
  // 65535 is the largest u16 and must read exactly.
  std::string max = line_without("relevance_millis");
  max.insert(max.size() - 1, ",\"relevance_millis\":65535");
  auto r = Request::deserialize(max);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->get_if<R::RouteDelivery>()->relevance_millis, 65535);
}

struct RequestReads {
  std::string line;
  Request expected;
};

// Member order is free. Absent members take defaults: a limit of 20, true for the onboarding flags
// other than answer_generation, and 12 for local_hour. Unknown members are ignored, even when
// duplicated. Surrounding whitespace and CRLF are allowed, and escapes decode: a surrogate pair
// gives one character, and \/ gives /. An absent or null scope means no hint, while {} or [] gives
// an empty hint. RecordHumanDelivery takes a relevance_millis of -70000, which RouteDelivery's u16
// range would refuse.
TEST(ProtoRequestRead, LinesReadAsTheirRequests) {
  const std::vector<RequestReads> cases = {
      // the envelope
      {R"({"limit":5,"op":"top"})", R::Top{5}},
      {R"({"op":"top"})", R::Top{20}},
      {R"(  {"op":"top"}  )" "\r\n", R::Top{20}},
      {R"({"op":"status","verbose":true,"limit":"x"})", R::Status{}},
      {R"({"op":"why","node_id":7,"note":1,"note":"again"})", R::Why{7}},
      {R"({"op":"why","node_id":-9223372036854775808})", R::Why{INT64_MIN}},
      {R"({"op":"why","node_id":9223372036854775807})", R::Why{INT64_MAX}},
      {R"({"op":"top","limit":18446744073709551615})", R::Top{UINT64_MAX}},
      {R"({"op":"why","node_id":7,"x":)" + std::string(126, '[') + std::string(126, ']') + "}", R::Why{7}},
      {R"({"op":"ask","question":"\u00e9\ud83d\ude00\n\/"})", R::Ask{"é😀\n/"}},
      {R"(["why",7])", R::Why{7}},
      {R"(["top"])", R::Top{20}},
      {R"(["judge_merge",3,null])", R::JudgeMerge{3, std::nullopt}},
      {R"(["judge_merge",3,4])", R::JudgeMerge{3, 4}},
      // memory reads, questions and corrections
      {R"({"op":"search","query":"q"})", R::Search{"q", 20}},
      {R"({"op":"proposals"})", R::Proposals{20}},
      {R"({"op":"judge_merge","proposal_id":3})", R::JudgeMerge{3, std::nullopt}},
      {R"({"op":"judge_merge","proposal_id":3,"keep":null})", R::JudgeMerge{3, std::nullopt}},
      {R"({"op":"correct_claim","claim_text":"c","judgement":"stale"})", R::CorrectClaim{"c", ClaimJudgement::Stale, {}}},
      {R"({"op":"correct_claim","claim_text":"c","judgement":{"stale":null}})", R::CorrectClaim{"c", ClaimJudgement::Stale, {}}},
      {R"({"op":"correct_claim","claim_text":"c","judgement":{"fact_wrong":{}},"frame_ids":[4,5]})",
       R::CorrectClaim{"c", ClaimJudgement::FactWrong, {4, 5}}},
      {R"({"op":"dedupe"})", R::Dedupe{false}},
      {R"({"op":"rename","node_id":1,"label":""})", R::Rename{1, ""}},
      {R"({"op":"ask","question":"q","context":"x"})", R::Ask{"q"}},
      {R"({"op":"connections","verbose":true})", R::Connections{}},
      // settings and privacy
      {R"({"op":"complete_onboarding","answer_generation":false})", R::CompleteOnboarding{false, true, true, true}},
      {R"({"op":"set_capture","paused":true})", R::SetCapture{true, std::nullopt}},
      {R"({"op":"set_capture","paused":true,"until_ms":null})", R::SetCapture{true, std::nullopt}},
      {R"({"op":"set_tier","name":"everything","enabled":true})", R::SetTier{"everything", true}},
      {R"({"op":"set_provider_credential","service":"embed","secret":""})", R::SetProviderCredential{"embed", ""}},
      {R"({"op":"block_app","bundle_id":"b"})", R::BlockApp{"b", std::nullopt}},
      {R"({"op":"forget_rule_preview","kind":"nope","value":"v"})", R::ForgetRulePreview{"nope", "v"}},
      {R"({"op":"unblock_app","rule_id":-4})", R::UnblockApp{-4}},
      {R"({"op":"app_blocks","x":[1,{}]})", R::AppBlocks{}},
      {R"({"op":"delete_expired_pixels","apply":true})", R::DeleteExpiredPixels{}},
      {R"(["set_capture",true])", R::SetCapture{true, std::nullopt}},
      {R"(["complete_onboarding",false])", R::CompleteOnboarding{false, true, true, true}},
      {R"({"op":"set_capture","paused":false,"Paused":"x"})", R::SetCapture{false, std::nullopt}},
      // agent context, deliveries and interjections
      {R"({"op":"inject"})", R::Inject{}},
      {R"({"op":"inject","scope":null})", R::Inject{}},
      {R"({"op":"inject","scope":{}})", R::Inject{WorkScopeHint{}}},
      {R"({"op":"inject","scope":[]})", R::Inject{WorkScopeHint{}}},
      {R"({"op":"inject","scope":{"agent":null,"session_id":"s","extra":1}})",
       R::Inject{WorkScopeHint{std::nullopt, "s", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
      {R"({"op":"inject","scope":["claude-code","s-1"]})",
       R::Inject{WorkScopeHint{"claude-code", "s-1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
      {R"(["inject",["a",null,"c","d",1,2]])", R::Inject{WorkScopeHint{"a", std::nullopt, "c", "d", 1, 2}}},
      {R"({"op":"next_semantic_interjection","interruption_safe":false})", R::NextSemanticInterjection{false, 12}},
      {R"({"op":"next_semantic_interjection","interruption_safe":false,"local_hour":200})",
       R::NextSemanticInterjection{false, 200}},
      {R"({"op":"set_delivery_policy","human_enabled":true,"daily_limit":3,"retry_minutes":30,"reopened_enabled":false})",
       R::SetDeliveryPolicy{true, 3, 30, false, std::nullopt, std::nullopt}},
      {R"({"op":"recent_deliveries"})", R::RecentDeliveries{0}},
      {R"({"op":"record_interjection_outcome","item_kind":"task","outcome":"shown","confidence":1})",
       R::RecordInterjectionOutcome{std::nullopt, "task", "shown", 1.0, std::nullopt}},
      {R"({"op":"record_interjection_outcome","item_kind":"task","outcome":"shown","confidence":-0})",
       R::RecordInterjectionOutcome{std::nullopt, "task", "shown", -0.0, std::nullopt}},
      {R"({"op":"policy_status","x":1})", R::PolicyStatus{}},
      {R"({"op":"reset_learned_policy","x":1})", R::ResetLearnedPolicy{}},
      {R"({"op":"reset_interjection_learning","x":1})", R::ResetInterjectionLearning{}},
      {R"({"op":"interjection_signals"})", R::InterjectionSignals{std::nullopt}},
      {R"({"op":"record_human_delivery","node_id":1,"relevance_millis":-70000,"route":"r","reason":"x"})",
       R::RecordHumanDelivery{1, -70000, "r", "x"}},
  };
  // A mismatch prints both debug texts, so the member that differs shows.
  for (const RequestReads& c : cases) {
    auto r = Request::deserialize(c.line);
    ASSERT_TRUE(r.has_value()) << c.line << " : " << r.error().text();
    EXPECT_EQ(*r, c.expected) << c.line << "\n got " << r->debug() << "\n want " << c.expected.debug();
  }
}

TEST(ProtoRequestRead, MemberFaultIsReportedBeforeTrailingCharacters) {
  // The object is complete and valid JSON, so its bad node_id is reported before the trailing " x"
  // is examined.
  auto member_first = Request::deserialize(R"({"op":"why","node_id":"7"} x)");
  ASSERT_FALSE(member_first.has_value());
  EXPECT_EQ(member_first.error().category, kData);
  // A JSON fault anywhere wins over a member that is wrong before it.
  auto json_first = Request::deserialize(R"({"op":"why","node_id":"7","x":tru})");
  ASSERT_FALSE(json_first.has_value());
  EXPECT_EQ(json_first.error().category, kSyntax);
}

TEST(ProtoRequestRead, MalformedRequestMessageNamesCategoryAndPosition) {
  auto eof = Request::deserialize(R"({"op":"top")");
  EXPECT_EQ(malformed_request_message(eof.error()), "malformed request: ended early at line 1 column 11");
  auto syntax = Request::deserialize("nope");
  EXPECT_EQ(malformed_request_message(syntax.error()), "malformed request: not valid JSON at line 1 column 2");
  auto unknown = Request::deserialize(R"({"op":"nope"})");
  EXPECT_EQ(malformed_request_message(unknown.error()),
            "malformed request: unexpected shape or type at line 1 column 12");
  auto member = Request::deserialize(R"({"op":"why"})");
  EXPECT_EQ(malformed_request_message(member.error()),
            "malformed request: unexpected shape or type at line 0 column 0");
}

// The line exceeds kMaxRequestBytes by its envelope alone. It is refused as syntax with "input too
// large".
TEST(ProtoRequestRead, OversizedLineIsRefusedUnread) {
  std::string line = R"({"op":"ask","question":")" + std::string(vesk_server::proto::kMaxRequestBytes, 'a') + "\"}";
  auto r = Request::deserialize(line);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().category, kSyntax);
  EXPECT_EQ(r.error().message, "input too large");
}

// Concatenates piece `times` times, reserving the full size up front. A `times` of 0 gives an
// empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ProtoRequestRead, TheLongestRealRequestsReadWithRoomToSpare) {
  // Each at its largest, written the longest way a client's writer may choose: every character
  // outside plain ASCII escaped, those beyond the first plane as surrogate pairs.
  const std::string astral = "\\ud83d\\ude00";
  std::string ids;
  // There are 24 ids of 19 digits each, just above nine quintillion but still within i64.
  for (int i = 0; i < 24; ++i) ids += (i ? "," : "") + std::to_string(9'000'000'000'000'000'000LL + i);
  const std::string lines[] = {
      // A question of the 4,000 characters that planning takes.
      R"({"op":"ask","question":")" + repeated(astral, 4000) + R"("})",
      // A claim of 600 bytes citing every snippet an answer can carry.
      R"({"op":"correct_claim","claim_text":")" + repeated("\\u00e9", 300) + R"(","judgement":"fact_wrong","frame_ids":[)" +
          ids + "]}",
      // The longest credential form.
      R"({"op":"set_provider_credential","service":"answers","secret":"v1.)" + std::string(128, 'a') + "." +
          std::string(43, 'b') + R"("})",
      // A window-title rule of 200 characters.
      R"({"op":"block_window_title","phrase":")" + repeated(astral, 200) + R"("})",
      // An agent's scope: the longest path and an objective as long as a question.
      R"({"op":"inject","scope":{"agent":"claude-code","session_id":")" + std::string(64, 's') + R"(","cwd":"/)" +
          std::string(4095, 'd') + R"(","objective":")" + repeated(astral, 4000) +
          R"(","task_id":9223372036854775807,"incident_id":-9223372036854775808}})",
  };
  for (const auto& line : lines) {
    auto request = Request::deserialize(line);
    EXPECT_TRUE(request.has_value()) << line.substr(0, 40) << ": " << request.error().text();
    // Each line must stay within a quarter of the limit, leaving headroom beyond the largest real
    // request.
    EXPECT_LE(4 * line.size(), vesk_server::proto::kMaxRequestBytes) << line.substr(0, 40);
  }
}

TEST(ProtoRequestRead, WhatReadingARequestHoldsIsBoundedByItsSize) {
  // Shapes whose every few bytes would each hold a generic value of some 40 bytes.
  constexpr std::size_t kTimes = 20'000;
  const std::string lines[] = {
      R"({"op":"correct_claim","claim_text":"x","judgement":"stale","frame_ids":[0)" + repeated(",0", kTimes) + "]}",
      R"({"op":"top","x":[[])" + repeated(",[]", kTimes) + "]}",
      R"({"op":"top","x":[{})" + repeated(",{}", kTimes) + "]}",
      R"({"op":"top","x":["")" + repeated(R"(,"")", kTimes) + "]}",
      R"({"op":"top")" + repeated(R"(,"a":0)", kTimes) + "}",
      R"(["top")" + repeated(",0", kTimes) + "]",
  };
  for (const auto& line : lines) {
    auto request = Request::deserialize(line);
    ASSERT_FALSE(request.has_value()) << line.substr(0, 40);
    EXPECT_EQ(request.error().category, kSyntax) << line.substr(0, 40);
    EXPECT_EQ(request.error().message, "input holds too much") << line.substr(0, 40);
    EXPECT_EQ(request.error().line, 1u);
    EXPECT_GT(request.error().column, 0u);
    EXPECT_LT(request.error().column, line.size()) << "refused before the end";
  }
  // The same shapes, a hundred long, are ordinary requests.
  EXPECT_TRUE(Request::deserialize(R"({"op":"correct_claim","claim_text":"x","judgement":"stale","frame_ids":[0)" +
                                   repeated(",0", 100) + "]}")
                  .has_value());
  EXPECT_TRUE(Request::deserialize(R"({"op":"top")" + repeated(R"(,"a":0)", 100) + "}").has_value());
}

}  // namespace
