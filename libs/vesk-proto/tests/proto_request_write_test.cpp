// Writing requests: byte-exact forms, round trips of every op in both forms, class and debug text.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto_array_form.h"
#include "proto_samples.h"
#include "vesk_proto/request.h"

namespace {

using vesk_server::proto::ClaimJudgement;
using vesk_server::proto::Request;
using vesk_server::proto::WorkScopeHint;
using R = Request;

struct Written {
  Request request;
  std::string line;
};

TEST(ProtoRequestWrite, ByteExactForms) {
  const std::vector<Written> cases = {
      {R::Search{"ab", 20}, R"({"op":"search","query":"ab","limit":20})"},
      {R::Search{"a\nb", 20}, R"({"op":"search","query":"a\nb","limit":20})"},
      {R::Status{}, R"({"op":"status"})"},
      {R::Inject{}, R"({"op":"inject"})"},
      {R::Inject{WorkScopeHint{}}, R"({"op":"inject","scope":{}})"},
      {R::Inject{WorkScopeHint{"codex", std::nullopt, "/w", std::nullopt, std::nullopt, 7}},
       R"({"op":"inject","scope":{"agent":"codex","cwd":"/w","incident_id":7}})"},
      {R::JudgeMerge{3, std::nullopt}, R"({"op":"judge_merge","proposal_id":3,"keep":null})"},
      {R::CorrectClaim{"c", ClaimJudgement::Stale, {}},
       R"({"op":"correct_claim","claim_text":"c","judgement":"stale","frame_ids":[]})"},
      {R::CorrectClaim{"c", ClaimJudgement::SourceUnsupported, {1, -2}},
       R"({"op":"correct_claim","claim_text":"c","judgement":"source_unsupported","frame_ids":[1,-2]})"},
      {R::SetDeliveryPolicy{true, 3, 30, false, std::nullopt, std::nullopt},
       R"({"op":"set_delivery_policy","human_enabled":true,"daily_limit":3,"retry_minutes":30,"reopened_enabled":false,"quiet_start_hour":null,"quiet_end_hour":null})"},
      {R::CompleteOnboarding{false, true, true, true},
       R"({"op":"complete_onboarding","answer_generation":false,"embeddings":true,"relations":true,"profile":true})"},
      {R::SetCapture{true, std::nullopt}, R"({"op":"set_capture","paused":true,"until_ms":null})"},
      {R::BlockApp{"b", std::nullopt}, R"({"op":"block_app","bundle_id":"b","app_name":null})"},
      {R::RecentDeliveries{}, R"({"op":"recent_deliveries","limit":0})"},
      {R::InterjectionSignals{}, R"({"op":"interjection_signals","since_ms":null})"},
      {R::RecordInterjectionOutcome{std::nullopt, "task", "shown", NAN, std::nullopt},
       R"({"op":"record_interjection_outcome","node_id":null,"item_kind":"task","outcome":"shown","confidence":null,"sources":null})"},
      {R::RecordInterjectionOutcome{1, "task", "shown", INFINITY, 2},
       R"({"op":"record_interjection_outcome","node_id":1,"item_kind":"task","outcome":"shown","confidence":null,"sources":2})"},
      {R::RecordInterjectionOutcome{1, "task", "shown", 1.0, 2},
       R"({"op":"record_interjection_outcome","node_id":1,"item_kind":"task","outcome":"shown","confidence":1.0,"sources":2})"},
      {R::Why{INT64_MIN}, R"({"op":"why","node_id":-9223372036854775808})"},
      {R::Top{UINT64_MAX}, R"({"op":"top","limit":18446744073709551615})"},
  };
  for (const Written& c : cases) {
    EXPECT_EQ(c.request.serialize(), c.line);
  }
}

TEST(ProtoRequestWrite, SamplesCoverEveryOp) {
  std::set<std::size_t> seen;
  for (const Request& r : proto_samples::every_request()) seen.insert(r.op.index());
  EXPECT_EQ(seen.size(), std::variant_size_v<Request::Op>);
}

TEST(ProtoRequestWrite, EveryRequestRoundTripsInBothForms) {
  auto all = proto_samples::every_request();
  auto sparse = proto_samples::sparse_requests();
  all.insert(all.end(), sparse.begin(), sparse.end());
  for (const Request& r : all) {
    const std::string object = r.serialize();
    ASSERT_EQ(object.find('\n'), std::string::npos) << object;
    auto back = Request::deserialize(object);
    ASSERT_TRUE(back.has_value()) << object << " : " << back.error().text();
    EXPECT_EQ(*back, r) << object;

    const std::string array = proto_array_form::to_array_form(object);
    auto from_array = Request::deserialize(array);
    ASSERT_TRUE(from_array.has_value()) << array << " : " << from_array.error().text();
    EXPECT_EQ(*from_array, r) << array;
  }
}

TEST(ProtoRequestWrite, NonFiniteConfidenceReadsBackAsNotGiven) {
  Request r = R::RecordInterjectionOutcome{1, "task", "shown", -INFINITY, 2};
  auto back = Request::deserialize(r.serialize());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, Request(R::RecordInterjectionOutcome{1, "task", "shown", std::nullopt, 2}));
}

TEST(ProtoRequestWrite, ReadOrWriteClassOfEveryOp) {
  const std::set<std::string_view> reads = {
      "top", "why", "search", "route_delivery", "frame", "hello", "watch", "status",
      "forget_app_preview", "forget_rule_preview", "app_blocks", "website_blocks", "window_title_blocks",
      "interjection_signals", "proposals", "relations", "relation_evidence", "forget_entity_preview",
      "connections", "profile", "inject", "inspect_context_package", "recent_deliveries", "ack_injection",
      "policy_status"};
  int writes = 0;
  for (const Request& r : proto_samples::every_request()) {
    if (r.is<R::Dedupe>()) continue;
    EXPECT_EQ(r.is_write(), !reads.contains(r.wire_name())) << r.wire_name();
    writes += r.is_write() ? 1 : 0;
  }
  EXPECT_EQ(writes, 29);
  EXPECT_FALSE(Request{R::Dedupe{false}}.is_write());
  EXPECT_TRUE(Request{R::Dedupe{true}}.is_write());
}

TEST(ProtoRequestWrite, DebugTextShowsMembersButNeverTheSecret) {
  EXPECT_EQ((Request{R::Status{}}.debug()), "Status");
  EXPECT_EQ((Request{R::Search{"a\"b", 20}}.debug()), R"(Search { query: "a\"b", limit: 20 })");
  EXPECT_EQ((Request{R::JudgeMerge{3, std::nullopt}}.debug()), "JudgeMerge { proposal_id: 3, keep: None }");
  EXPECT_EQ((Request{R::CorrectClaim{"c", ClaimJudgement::Stale, {1, 2}}}.debug()),
            R"(CorrectClaim { claim_text: "c", judgement: Stale, frame_ids: [1, 2] })");
  EXPECT_EQ((Request{R::Inject{WorkScopeHint{"a", {}, {}, {}, 4, {}}}}.debug()),
            R"(Inject { scope: Some(WorkScopeHint { agent: Some("a"), session_id: None, cwd: None, objective: None, task_id: Some(4), incident_id: None }) })");

  const std::string secret = "sk-ant-api03-very-secret";
  Request credential = R::SetProviderCredential{"relate", secret};
  EXPECT_EQ(credential.debug(), R"(SetProviderCredential { service: "relate", secret: <redacted> })");
  // The wire carries it; diagnostics of a malformed credential do not.
  EXPECT_NE(credential.serialize().find(secret), std::string::npos);
  auto bad = Request::deserialize(R"({"op":"set_provider_credential","service":"relate","secret":123456789})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text().find("123456789"), std::string::npos) << bad.error().text();
}

}  // namespace
