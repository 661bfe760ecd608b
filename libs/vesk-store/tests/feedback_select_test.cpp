// Finding the corrections that bear on a retrieval.

#include <string>
#include <vector>

#include "feedback_fixture.h"
#include "vesk_store/feedback/claim_feedback.h"

namespace vesk_store::feedback_testing {
namespace {

class FeedbackSelect : public FeedbackFixture {
 protected:
  static std::int64_t record(std::string_view claim, std::string_view judgement, const std::vector<FrameId>& sources,
                             std::int64_t at) {
    auto r = store().record_claim_feedback(claim, real_fingerprint(claim), judgement, sources, kNow + at);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    return scalar("SELECT max(id) FROM claim_feedback");
  }

  // "id:judgement:sources" of each selected correction, in the order given.
  static std::string selected(const std::vector<FrameId>& given) {
    auto r = store().claim_feedback_for_frames(given);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    if (!r) return "<error>";
    std::string out;
    for (const auto& fb : *r) {
      if (!out.empty()) out += ' ';
      out += fmt::format("{}:{}:{}", fb.id, fb.judgement, fmt::join(fb.source_frame_ids, ","));
    }
    return out;
  }
};

TEST_F(FeedbackSelect, RelevanceByFrameAndBySharedLine) {
  // Frames 1 and 5 show line 100; frames 2 and 6 show line 200; frame 3 shows line 300 alone.
  show_line(1, 100);
  show_line(5, 100);
  show_line(2, 200);
  show_line(6, 200);
  show_line(3, 300);
  const auto a = record("global wrong fact", "fact_wrong", {}, 1);
  const auto b = record("stale on frame 1", "stale", frames({1}), 2);
  const auto c = record("unsupported on 2 and 4", "source_unsupported", frames({2, 4}), 3);
  const auto d = record("stale on frame 3", "stale", frames({3}), 4);
  const auto e = record("wrong on frame 4", "fact_wrong", frames({4}), 5);
  const auto old = record("superseded", "stale", frames({1}), 6);
  record("superseded", "source_unsupported", frames({1}), 7);  // supersedes `old`

  struct Case {
    std::vector<FrameId> given;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // No frames: only the claim-level corrections.
      {{}, fmt::format("{}:fact_wrong:4 {}:fact_wrong:", e, a)},
      // Frame 1 directly; frame 5 shares line 100 with frame 1.
      {frames({1}), fmt::format("{}:source_unsupported:1 {}:fact_wrong:4 {}:stale:1 {}:fact_wrong:", old + 1, e, b, a)},
      {frames({5}), fmt::format("{}:source_unsupported:1 {}:fact_wrong:4 {}:stale:1 {}:fact_wrong:", old + 1, e, b, a)},
      // Frame 6 shares line 200 with source frame 2; frame 4 is a source itself.
      {frames({6, 9}), fmt::format("{}:fact_wrong:4 {}:source_unsupported:2,4 {}:fact_wrong:", e, c, a)},
      {frames({4}), fmt::format("{}:fact_wrong:4 {}:source_unsupported:2,4 {}:fact_wrong:", e, c, a)},
      // Frame 3's line is shown nowhere else; unknown frames match nothing.
      {frames({3}), fmt::format("{}:fact_wrong:4 {}:stale:3 {}:fact_wrong:", e, d, a)},
      {frames({7, 8, 99}), fmt::format("{}:fact_wrong:4 {}:fact_wrong:", e, a)},
  };
  for (const auto& c2 : cases) {
    EXPECT_EQ(selected(c2.given), c2.expected) << "given " << fmt::format("{}", fmt::join(c2.given, ","));
  }
}

TEST_F(FeedbackSelect, SourceListShowsOnlyFramesStillInTheArchive) {
  const auto id = record("two sources", "stale", frames({2, 7}), 1);
  exec("DELETE FROM frames WHERE id = 2");
  EXPECT_EQ(selected(frames({7})), fmt::format("{}:stale:7", id));
  // With its last source gone a stale correction is gone too.
  exec("DELETE FROM frames WHERE id = 7");
  EXPECT_EQ(selected(frames({7})), "");
}

TEST_F(FeedbackSelect, AtMostTheFiftyNewest) {
  for (int i = 0; i < 60; ++i) record(fmt::format("claim number {}", i), "fact_wrong", {}, 100 - i);
  auto r = store().claim_feedback_for_frames({});
  ASSERT_TRUE(r.has_value()) << message_of(r);
  ASSERT_EQ(r->size(), 50u);
  // Claim 0 is the newest (created at +100), claim 49 the oldest kept.
  EXPECT_EQ(r->front().claim_text, "claim number 0");
  EXPECT_EQ(r->front().created_at_ms, kNow + 100);
  EXPECT_EQ(r->back().claim_text, "claim number 49");
}

TEST_F(FeedbackSelect, ManyGivenFramesAreBound) {
  const auto id = record("on frame 10", "stale", frames({10}), 1);
  std::vector<FrameId> given;
  for (std::int64_t i = 1000; i < 3000; ++i) given.push_back(FrameId{i});
  given.push_back(FrameId{10});
  EXPECT_EQ(selected(given), fmt::format("{}:stale:10", id));
}

}  // namespace
}  // namespace vesk_store::feedback_testing
