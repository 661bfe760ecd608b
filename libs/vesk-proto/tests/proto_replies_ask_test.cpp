// Replies of asking, corrections and edits: ask (answered, explained, failed), claim_corrected,
// renamed and dedupe, and the fixed outcomes of a failed question.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proto_reply_cases.h"
#include "proto_samples.h"
#include "vesk_proto/response.h"

namespace {

namespace proto = vesk_server::proto;
namespace ask_failure = proto::ask_failure;
using proto::ClaimJudgement;
using proto::Response;
using proto_reply_cases::expect_fails;
using proto_reply_cases::expect_reads;
using R = Response;

// The three counters, all zero, in the order `serialize` writes them. The cases below append this
// after `"sources":[]` to both written and read forms, so renaming or reordering a counter means
// editing this one string.
const std::string kCounts = R"("snippets_sent":0,"snippets_blocked":0,"redacted_spans":0)";

// Each case compares the whole serialized text, so member order, which members are omitted, and
// which are written as empty are all fixed here. Any change to `serialize` for these variants
// shows up as a string mismatch.
TEST(ProtoRepliesAsk, WrittenShapes) {
  // Failed: only the members the failure carries; the lists but `sources` are left out.
  EXPECT_EQ((Response{R::Ask::failed(ask_failure::kSetupRequired)}.serialize()),
            "{\"kind\":\"ask\",\"answer\":\"Finish setting up vesk first. Until then your question stays on this "
            "machine \xE2\x80\x94 nothing is sent to a model, because you have not been shown what would be sent.\","
            "\"failure_code\":\"setup_required\",\"retryable\":false,\"sources\":[]," + kCounts + "}");
  // Only this overload takes extra arguments. The second argument lands in `snippets_blocked`,
  // which is 3 below. The third becomes `quota_reset_at`, written between `retryable` and
  // `sources`. Calls with only a failure write no reset time at all.
  EXPECT_EQ((Response{R::Ask::failed(ask_failure::kQuotaExceeded, 3, 1767225600)}.serialize()),
            R"({"kind":"ask","answer":"This device has used its answer quota for the current window.",)"
            R"("failure_code":"quota_exceeded","retryable":false,"quota_reset_at":1767225600,"sources":[],)"
            R"("snippets_sent":0,"snippets_blocked":3,"redacted_spans":0})");
  // `retryable` is true here and false for setup_required, so the flag comes from the failure
  // constant passed to `failed`, not from the `failed` factory itself.
  EXPECT_EQ((Response{R::Ask::failed(ask_failure::kUpstreamBusy)}.serialize()),
            R"({"kind":"ask","answer":"The answer model is temporarily busy.","failure_code":"upstream_busy",)"
            R"("retryable":true,"sources":[],)" + kCounts + "}");
  // Explained: no failure code, no reset time, empty lists.
  EXPECT_EQ((Response{R::Ask::explained("nothing matched")}.serialize()),
            R"({"kind":"ask","answer":"nothing matched","retryable":false,"sources":[],)" + kCounts + "}");
  // Answered: claims and evidence written, no failure code or reset time.
  R::Ask answered{"It broke.", {}, false, {}, {proto_samples::answer_claim()}, {}, {proto_samples::source()}, 2, 1, 1};
  // The aggregate above is positional: answer, failure_code, retryable, quota_reset_at, claims,
  // sources, evidence, then the counters 2, 1, 1. So the sample source lands in `evidence` and
  // `sources` stays empty. Non-empty `claims` and `evidence` are written; the empty failure code
  // and reset time are left out.
  EXPECT_EQ((Response{answered}.serialize()),
            R"({"kind":"ask","answer":"It broke.","retryable":false,"claims":[{"text":"The build broke on Tuesday.",)"
            R"("frame_ids":[3,7],"alternatives":[{"text":"The build was red","quote":"build failed","frame_id":3}]}],)"
            R"("sources":[],"evidence":[{"frame_id":-7,"observed_at_ms":1700000000000,"app_bundle_id":"com.apple.Safari",)"
            R"("app_name":"Safari","context":"Pull request #12","document_url":"https://example.com/pr/12"}],)"
            R"("snippets_sent":2,"snippets_blocked":1,"redacted_spans":1})");

  // A default-constructed value writes its judgement as `fact_wrong`. Every member is written even
  // when empty, unlike the optional lists of `ask`.
  EXPECT_EQ((Response{R::ClaimCorrected{}}.serialize()),
            R"({"kind":"claim_corrected","judgement":"fact_wrong","sources":0,"memories":0,"duplicate":false,)"
            R"("source_frame_ids":[],"related_node_ids":[],"related_relation_ids":[],"details_truncated":false})");
  // The label keeps its leading and trailing spaces: writing does no trimming.
  EXPECT_EQ((Response{R::Renamed{3, " Vesk ", 2, false, 0}}.serialize()),
            R"({"kind":"renamed","node_id":3,"label":" Vesk ","sources":2,"sources_truncated":false,"relations":0})");
  // Each pair is three strings written as a JSON array. The third string here comes from
  // `kDedupeTruncated`, so the expected text changes with that constant.
  EXPECT_EQ((Response{R::Dedupe{0, {{"vesk", "vesk-", std::string(proto::kDedupeTruncated)}}, 2, 0}}.serialize()),
            R"({"kind":"dedupe","merged":0,"pairs":[["vesk","vesk-","one is the other, cut off"]],"left_for_you":2,"stale":0})");
}

// `expect_reads` parses each text and compares it with the given value. `expect_fails` requires
// parsing to fail with exactly the given message.
TEST(ProtoRepliesAsk, Reading) {
  R::Ask bare;
  bare.answer = "a";
  // A copy of `bare`, so the two values differ only in `failure_code`.
  R::Ask with_code = bare;
  with_code.failure_code = "upstream_timeout";
  // An optional member may be absent or null and still read as `bare`. The array form is
  // positional: kind, then ten values in `Ask`'s member order. A two-value `claim_corrected` array
  // reads, with the remaining six members defaulted.
  expect_reads({
      {R"({"kind":"ask","answer":"a","sources":[],)" + kCounts + "}", bare},
      {R"({"kind":"ask","answer":"a","failure_code":null,"quota_reset_at":null,"sources":[],)" + kCounts + "}", bare},
      {R"({"kind":"ask","answer":"a","failure_code":"upstream_timeout","sources":[],)" + kCounts + "}", with_code},
      {R"(["ask","a",null,false,null,[],[],[],0,0,0])", bare},
      {R"({"kind":"claim_corrected","judgement":"source_unsupported","sources":2})",
       R::ClaimCorrected{ClaimJudgement::SourceUnsupported, 2, 0, false, {}, {}, {}, false}},
      {R"(["claim_corrected","stale",2])", R::ClaimCorrected{ClaimJudgement::Stale, 2, 0, false, {}, {}, {}, false}},
      {R"({"kind":"renamed","node_id":1,"label":"x","sources":0,"relations":4})", R::Renamed{1, "x", 0, false, 4}},
      {R"({"kind":"dedupe","merged":0,"pairs":[],"left_for_you":0,"stale":0})", R::Dedupe{}},
  });
  // Some members may be left out but never set to null: `retryable`, `claims`, `duplicate`. The
  // counters reject negatives. Array lengths count values after the kind, so an `ask` array with
  // nine values reports 9 against the required 10. `renamed` may omit `sources_truncated` but not
  // `relations`. Dedupe pairs need exactly three strings; short and long pairs give differently
  // worded messages.
  expect_fails({
      {R"({"kind":"ask","answer":"a",)" + kCounts + "}", "missing field `sources`"},
      {R"({"kind":"ask","answer":"a","retryable":null,"sources":[],)" + kCounts + "}",
       "invalid type: unit value, expected a boolean"},
      {R"({"kind":"ask","answer":"a","claims":null,"sources":[],)" + kCounts + "}",
       "invalid type: unit value, expected a sequence"},
      {R"({"kind":"ask","answer":"a","sources":[],"snippets_sent":-1,"snippets_blocked":0,"redacted_spans":0})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"kind":"ask","answer":"a","claims":[{"text":"t"}],"sources":[],)" + kCounts + "}",
       "missing field `frame_ids`"},
      {R"(["ask","a",null,false,null,[],[],[],0,0])", "invalid length 9, expected struct variant Response::Ask with 10 elements"},
      {R"({"kind":"claim_corrected","judgement":"wrong","sources":1})",
       "unknown variant `wrong`, expected one of `fact_wrong`, `source_unsupported`, `stale`"},
      {R"({"kind":"claim_corrected","judgement":"stale"})", "missing field `sources`"},
      {R"({"kind":"claim_corrected","judgement":"stale","sources":1,"duplicate":null})",
       "invalid type: unit value, expected a boolean"},
      {R"({"kind":"renamed","node_id":1,"label":"x","sources":0})", "missing field `relations`"},
      {R"(["renamed",1,"x",0])", "invalid length 3, expected struct variant Response::Renamed with 5 elements"},
      {R"({"kind":"dedupe","merged":0,"pairs":[],"left_for_you":0})", "missing field `stale`"},
      {R"({"kind":"dedupe","merged":0,"pairs":[["a","b"]],"left_for_you":0,"stale":0})",
       "invalid length 2, expected a tuple of size 3"},
      {R"({"kind":"dedupe","merged":0,"pairs":[["a","b","c","d"]],"left_for_you":0,"stale":0})",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"kind":"dedupe","merged":0,"pairs":[["a","b",3]],"left_for_you":0,"stale":0})",
       "invalid type: integer `3`, expected a string"},
  });
}

// The table covers each failure constant. `kServiceNotConfigured` shares the code
// `service_not_ready` with `kServiceNotReady` but is not retryable, so the written code alone does
// not tell a client whether to retry.
TEST(ProtoRepliesAsk, FailureOutcomes) {
  struct Row {
    proto::AskFailure failure;
    const char* code;
    bool retryable;
  };
  // The codes of both the reply's table and the handler's, with `retryable` as each fixes it.
  const std::vector<Row> rows = {
      {ask_failure::kSetupRequired, "setup_required", false},
      {ask_failure::kAnswerDisabled, "answer_disabled", false},
      {ask_failure::kServiceNotReady, "service_not_ready", true},
      {ask_failure::kServiceNotConfigured, "service_not_ready", false},
      {ask_failure::kPlanningFailed, "planning_failed", true},
      {ask_failure::kServiceUnreachable, "service_unreachable", true},
      {ask_failure::kAccessExpired, "access_expired", false},
      {ask_failure::kRequestTooLarge, "request_too_large", false},
      {ask_failure::kQuotaExceeded, "quota_exceeded", false},
      {ask_failure::kUpstreamBusy, "upstream_busy", true},
      {ask_failure::kUpstreamTimeout, "upstream_timeout", true},
      {ask_failure::kUpstreamFailure, "upstream_failure", true},
      {ask_failure::kInvalidResponse, "invalid_response", true},
      {ask_failure::kRequestRefused, "request_refused", false},
  };
  // For each row: the constant's own fields must match the table, and `failed` must copy the code
  // and answer into the reply with no lists and zero counts.
  for (const Row& row : rows) {
    EXPECT_EQ(row.failure.code, row.code);
    // Streaming the code names the failing row in the test output, since many rows share the same
    // expectation.
    EXPECT_EQ(row.failure.retryable, row.retryable) << row.code;
    R::Ask a = R::Ask::failed(row.failure);
    EXPECT_EQ(a.failure_code, std::string(row.code));
    EXPECT_EQ(a.answer, row.failure.answer);
    EXPECT_TRUE(a.claims.empty() && a.sources.empty() && a.evidence.empty());
    // `snippets_blocked` is left out of this sum because the quota overload of `failed` sets it,
    // as shown in WrittenShapes.
    EXPECT_EQ(a.snippets_sent + a.redacted_spans, 0u);
  }
  // The answer is compared byte for byte, including its escaped multi-byte character.
  EXPECT_EQ(ask_failure::kPlanningFailed.answer, "I couldn\xE2\x80\x99t work out which information to check. Please try again.");
}

// `debug` prints the variant's name and then every member in declaration order. Tuples print in
// parentheses and strings print quoted. The judgement prints by its case name,
// `SourceUnsupported`, not its wire name `source_unsupported`.
TEST(ProtoRepliesAsk, DebugText) {
  EXPECT_EQ((Response{R::Dedupe{1, {{"a", "b", "c"}}, 0, 0}}.debug()),
            R"(Dedupe { merged: 1, pairs: [("a", "b", "c")], left_for_you: 0, stale: 0 })");
  // Empty lists print as `[]`, and both booleans print even though they are false.
  EXPECT_EQ((Response{R::ClaimCorrected{ClaimJudgement::SourceUnsupported, 1, 0, false, {}, {}, {}, false}}.debug()),
            "ClaimCorrected { judgement: SourceUnsupported, sources: 1, memories: 0, duplicate: false, "
            "source_frame_ids: [], related_node_ids: [], related_relation_ids: [], details_truncated: false }");
}

}  // namespace
