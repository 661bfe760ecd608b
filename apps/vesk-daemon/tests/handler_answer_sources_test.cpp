// What an answer rests on: the claims' frames, the evidence records, the sources named and merged
// under their best label; and the outcome of each way the answer service can fail.
#include <gtest/gtest.h>

#include "ask_seed.h"
#include "handler_fixture.h"
#include "socket/ask/answer_sources.h"
#include "socket/ask/ask_outcomes.h"
#include "socket/ask/corrections.h"
#include "vesk_proto/replies_ask.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::RankedNode;
using vesk_types::FrameId;
namespace failure = vesk_server::proto::ask_failure;

RankedNode candidate(std::int64_t id, std::string type, std::string label, std::uint64_t sources = 1,
                     double score = 0.5, bool matched = false) {
  RankedNode n;
  n.node_id = id;
  n.node_type = std::move(type);
  n.label = std::move(label);
  n.sources = sources;
  n.score = score;
  n.matched_label = matched;
  return n;
}

TEST(AnswerSources, LabelQualityPrefersRelativePathsThenFewerDigitsThenLength) {
  struct Case {
    std::string_view better;
    std::string_view worse;
  };
  const std::vector<Case> cases = {
      {"src/main.rs", "/Users/a/src/main.rs"},
      {"main.rs", "/Users/a/src/main.rs"},
      {"src\\main.rs", "main.rs"},
      {"plan", "plan 2024"},
      {"plan b", "plan"},
      {"", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_GT(socket::label_quality(c.better), socket::label_quality(c.worse)) << c.better << " over " << c.worse;
  }
  EXPECT_EQ(socket::label_quality("/a1"), (socket::LabelQuality{0, ~std::uint64_t{1}, 3}));
}

TEST(AnswerSources, FileKeyIsTheLowerCasedNameWithZerosReadAsO) {
  EXPECT_EQ(socket::file_key("/Users/a/src/Main.RS"), "main.rs");
  EXPECT_EQ(socket::file_key("C:\\work\\F0O.txt"), "foo.txt");
  EXPECT_EQ(socket::file_key("Ünïcode"), "ünïcode");
}

TEST(AnswerSources, CollapsingMergesOneThingSeenUnderSeveralLabels) {
  struct Case {
    const char* name;
    std::vector<RankedNode> in;
    std::vector<RankedNode> out;
  };
  const std::vector<Case> cases = {
      {"a relative path beats an absolute one with the same file key",
       {candidate(1, "file", "/Users/a/src/main.rs", 2, 1.0), candidate(2, "file", "src/main.rs", 1, 0.5, true)},
       {candidate(2, "file", "src/main.rs", 2, 1.0, true)}},
      {"labels equal but for ASCII case merge",
       {candidate(1, "document", "Report2024.pdf"), candidate(2, "document", "report2024.pdf")},
       {candidate(1, "document", "Report2024.pdf")}},
      {"a zero read for an o", {candidate(1, "file", "f0o.txt"), candidate(2, "file", "foo.txt")},
       {candidate(2, "file", "foo.txt")}},
      {"different types stay apart", {candidate(1, "project", "vesk"), candidate(2, "person", "vesk")},
       {candidate(1, "project", "vesk"), candidate(2, "person", "vesk")}},
      {"only files meet by file key", {candidate(1, "doc", "a/notes.md"), candidate(2, "doc", "notes.md")},
       {candidate(1, "doc", "a/notes.md"), candidate(2, "doc", "notes.md")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(socket::collapse_answer_sources(c.in), c.out) << c.name;
  }
  std::vector<RankedNode> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(candidate(i, "project", "project " + std::string(1, char('a' + i))));
  EXPECT_EQ(socket::collapse_answer_sources(ten).size(), 8u);
}

TEST(AskOutcomes, EachAnswerFailureHasItsOutcome) {
  using vesk_answer::AnswerError;
  struct Case {
    AnswerError error;
    vesk_server::proto::Response::Ask reply;
  };
  const auto with_sent = [](vesk_server::proto::Response::Ask reply) {
    reply.snippets_sent = 4;
    return reply;
  };
  const std::vector<Case> cases = {
      {{AnswerError::NotEnabled{}}, vesk_server::proto::Response::Ask::failed(failure::kAnswerDisabled, 2)},
      {{AnswerError::Unconfigured{}}, vesk_server::proto::Response::Ask::failed(failure::kServiceNotConfigured, 2)},
      {{AnswerError::Other{"connection refused"}},
       with_sent(vesk_server::proto::Response::Ask::failed(failure::kServiceUnreachable, 2))},
      {{AnswerError::Http{429, "Too Many Requests", 77}},
       with_sent(vesk_server::proto::Response::Ask::failed(failure::kQuotaExceeded, 2, 77))},
      {{AnswerError::Http{503, "Service Unavailable", 77}},
       with_sent(vesk_server::proto::Response::Ask::failed(failure::kUpstreamBusy, 2))},
      {{AnswerError::Http{599, "?", std::nullopt}},
       with_sent(vesk_server::proto::Response::Ask::failed(failure::kUpstreamFailure, 2))},
      {{AnswerError::Http{499, "?", std::nullopt}},
       with_sent(vesk_server::proto::Response::Ask::failed(failure::kRequestRefused, 2))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(socket::ask::failed_answer(c.error, 2, 4), c.reply) << c.error.debug();
  }
}

TEST(AskCorrections, AFactWrongCorrectionIsJudgedAgainstEverySnippet) {
  vesk_graph::ask::Prepared evidence;
  evidence.snippets = {"the build broke on the parser", "lunch at noon", "the parser was rewritten"};
  evidence.snippet_frames = {FrameId{10}, FrameId{11}, FrameId{10}};
  evidence.frames = {FrameId{10}, FrameId{11}};
  using vesk_store::knowledge::ClaimFeedback;
  const std::vector<ClaimFeedback> stored = {
      // Relevant through a snippet of another frame; names no snippet's frame.
      {.id = 1, .claim_text = "the parser was rewritten", .judgement = "fact_wrong", .created_at_ms = 5,
       .source_frame_ids = {}},
      // Judged only against its own frame's snippet, which says nothing of it.
      {.id = 2, .claim_text = "the parser was rewritten", .judgement = "stale", .created_at_ms = 6,
       .source_frame_ids = {FrameId{11}}},
      // Its own frame's snippets concern it: both positions are rejected.
      {.id = 3, .claim_text = "the build broke on the parser", .judgement = "source_unsupported", .created_at_ms = 7,
       .source_frame_ids = {FrameId{10}}},
      // A fact_wrong correction rejects every snippet of its frames too.
      {.id = 4, .claim_text = "the parser was rewritten", .judgement = "fact_wrong", .created_at_ms = 8,
       .source_frame_ids = {FrameId{10}}},
  };
  const auto kept = socket::ask::select_corrections("what happened to the parser build?", evidence, stored);
  const std::vector<vesk_answer::Correction> expected = {
      {.feedback_id = 1, .kind = "fact_wrong", .claim = "the parser was rewritten", .rejected_sources = {},
       .cutoff_ms = 5},
      {.feedback_id = 3, .kind = "source_unsupported", .claim = "the build broke on the parser",
       .rejected_sources = {0, 2}, .cutoff_ms = 7},
      {.feedback_id = 4, .kind = "fact_wrong", .claim = "the parser was rewritten", .rejected_sources = {0, 2},
       .cutoff_ms = 8},
  };
  EXPECT_EQ(kept, expected);
}

class AnswerListsTest : public HandlerTest {};

TEST_F(AnswerListsTest, ClaimsEvidenceAndSourcesComeFromTheCitedSnippetsOnly) {
  struct Seeded {
    std::vector<FrameId> frames;
  };
  const auto seeded = on_loop([](Daemon& daemon) {
    MemorySeed s(daemon.store);
    Seeded out;
    for (int i = 0; i < 3; ++i) out.frames.push_back(s.frame(1'000 + i, kEditor));
    const auto db = s.node("project", "db");
    const auto main_rs = s.node("file", "/Users/a/src/main.rs");
    const auto relative = s.node("file", "lib/main.rs");
    const auto uncited = s.node("project", "billing");
    s.sight(db, out.frames[0], 1'000);
    s.sight(main_rs, out.frames[0], 1'000);
    s.sight(main_rs, out.frames[2], 1'002);
    s.sight(relative, out.frames[2], 1'002);
    s.sight(uncited, out.frames[1], 1'001);
    return out;
  });
  vesk_answer::Answer answer;
  answer.text = "The db change in main.rs broke billing.";
  answer.claims = {{"The db change in main.rs", {2, 0, 2, 7}, {{"one reading", "quote", 1}, {"lost", "q", 9}}},
                   {"broke billing", {}, {}}};
  const std::vector<FrameId> snippet_frames = seeded.frames;
  auto store = reader();
  const auto lists = socket::answer_lists(store, answer, snippet_frames, "what broke in db?");

  ASSERT_EQ(lists.claims.size(), 2u);
  EXPECT_EQ(lists.claims[0].frame_ids, (std::vector<std::int64_t>{seeded.frames[0].value, seeded.frames[2].value}));
  EXPECT_EQ(lists.claims[0].alternatives,
            (std::vector<vesk_server::proto::AnswerInterpretation>{{"one reading", "quote", seeded.frames[1].value}}));
  EXPECT_TRUE(lists.claims[1].frame_ids.empty());
  ASSERT_EQ(lists.evidence.size(), 2u);
  EXPECT_EQ(lists.evidence[0].frame_id, seeded.frames[0].value);
  EXPECT_EQ(lists.evidence[0].observed_at_ms, 1'000);
  EXPECT_EQ(lists.evidence[0].app_bundle_id, "com.editor");
  EXPECT_EQ(lists.evidence[1].frame_id, seeded.frames[2].value);
  // "db" is too short to count as named; the two labels of main.rs are one source under the
  // relative path; billing was named but not cited.
  ASSERT_EQ(lists.sources.size(), 1u);
  EXPECT_EQ(lists.sources[0].label, "lib/main.rs");
  EXPECT_EQ(lists.sources[0].sources, 2u);
  EXPECT_DOUBLE_EQ(lists.sources[0].score, 1.0);
  EXPECT_FALSE(lists.sources[0].matched_label);
}

}  // namespace
}  // namespace vesk_daemon::testing
