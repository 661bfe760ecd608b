// Review and corrections written through the daemon, over the socket with a trusted client:
// interjection outcomes and stances, merge verdicts, relations, claim corrections, renames and
// the duplicate clean-up, with their replies and texts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "handler_fixture.h"
#include "writes_seed.h"

namespace vesk_daemon::testing {
namespace {

using vesk_server::proto::ClaimJudgement;
using vesk_types::NodeId;

class ReviewWritesTest : public HandlerTest {
 protected:
  template <class F>
  auto seed(F body) {
    return on_loop([&body](Daemon& d) {
      WriteSeed seed(d.store);
      return body(seed, d.store);
    });
  }
  std::int64_t count(std::string query) {
    return on_loop([&query](Daemon& d) { return count_rows(d.store, query); });
  }
  bool ranked(NodeId node) {
    return on_loop([node, this](Daemon& d) {
      auto ranking = d.shared->ranking.lock();
      for (const auto& r : (*ranking)->top(clock_.wall_ms(), 1000))
        if (r.node == node) return true;
      return false;
    });
  }
  void warm() {
    on_loop([](Daemon& d) {
      auto fresh = vesk_graph::RankingCache::warm(d.store);
      ASSERT_TRUE(fresh);
      **d.shared->ranking.lock() = std::move(*fresh);
    });
  }
  static constexpr std::int64_t kAt = SettableClock::kWallStart - 60'000;
};

struct Step {
  const char* name;
  Request request;
  Response reply;
};

void run_steps(const std::vector<Step>& steps, const std::function<Response(const Request&)>& send) {
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(send(step.request), step.reply);
  }
}

TEST_F(ReviewWritesTest, InterjectionOutcomesAndStancesAreCheckedRecordedAndReset) {
  const std::vector<Step> steps = {
      {"outcome with a capital", Request::RecordInterjectionOutcome{std::nullopt, "reopened", "Opened", 0.5, 2},
       Response::error("unknown interjection outcome Opened")},
      {"outcome", Request::RecordInterjectionOutcome{std::nullopt, "reopened", "opened", 0.5, 2}, Response::ok()},
      {"held back", Request::RecordInterjectionOutcome{std::nullopt, "reopened", "held_back", std::nullopt, std::nullopt},
       Response::ok()},
      {"unknown stance", Request::SetInterjectionKindStance{"reopened", "Muted"}, Response::error("unknown stance Muted")},
      {"muted", Request::SetInterjectionKindStance{"reopened", "muted"}, Response::ok()},
      {"cleared", Request::SetInterjectionKindStance{"reopened", std::nullopt}, Response::ok()},
      {"encouraged", Request::SetInterjectionKindStance{"contradiction", "encouraged"}, Response::ok()},
      {"reset", Request::ResetInterjectionLearning{}, Response::ok("3 row(s) removed")},
      {"reset again", Request::ResetInterjectionLearning{}, Response::ok("0 row(s) removed")},
  };
  run_steps(steps, [this](const Request& r) { return send(r); });
}

TEST_F(ReviewWritesTest, MergeVerdictsAnswerEachOutcomeAndKeepTheCacheInStep) {
  struct Nodes {
    NodeId a, b, c, d, e, third;
  };
  const auto n = seed([](WriteSeed& s, vesk_store::Store& store) {
    Nodes nodes{s.node("topic", "roadmap one"),   s.node("topic", "roadmap 1"), s.node("topic", "budget"),
                s.node("topic", "budget plan"),   s.node("topic", "road map"),  s.node("topic", "unrelated")};
    const auto frame = s.frame(kAt, "com.example.editor");
    s.seen_on_frame(nodes.a, frame, kAt);
    s.seen_on_frame(nodes.b, frame, kAt);
    EXPECT_TRUE(store.propose_merge(nodes.a, nodes.b, "alias", 0.9, kAt));
    EXPECT_TRUE(store.propose_merge(nodes.b, nodes.e, "alias", 0.9, kAt));
    EXPECT_TRUE(store.propose_merge(nodes.c, nodes.d, "alias", 0.9, kAt));
    return nodes;
  });
  warm();
  ASSERT_TRUE(ranked(n.b));
  const auto first = count("SELECT min(id) FROM merge_candidates");
  const std::vector<Step> steps = {
      {"keep a third node", Request::JudgeMerge{first, n.third.value},
       Response::error("that name is not one of the two in this proposal")},
      {"merge", Request::JudgeMerge{first, n.a.value}, Response::ok(fmt::format("merged:{}", n.b.value))},
      {"merge decided", Request::JudgeMerge{first, n.a.value}, Response::error("that proposal has already been decided")},
      {"reject decided", Request::JudgeMerge{first, std::nullopt},
       Response::error("that proposal has already been decided")},
      {"merged away since", Request::JudgeMerge{first + 1, n.e.value},
       Response::error("one of these was already merged into something else, so this question no longer applies")},
      {"keep apart", Request::JudgeMerge{first + 2, std::nullopt}, Response::ok("kept apart")},
      {"keep apart again", Request::JudgeMerge{first + 2, std::nullopt},
       Response::error("that proposal has already been decided")},
      {"merge kept apart", Request::JudgeMerge{first + 2, n.c.value},
       Response::error("that proposal has already been decided")},
  };
  run_steps(steps, [this](const Request& r) { return send(r); });
  EXPECT_FALSE(ranked(n.b));
  EXPECT_TRUE(ranked(n.a));
}

TEST_F(ReviewWritesTest, ARejectedRelationIsRemovedOnce) {
  const auto edge = seed([](WriteSeed& s, vesk_store::Store& store) {
    auto id = store.upsert_edge(s.node("topic", "alpha"), s.node("topic", "beta"), "depends_on", std::nullopt, kAt);
    EXPECT_TRUE(id);
    return id.value_or(0);
  });
  const std::vector<Step> steps = {
      {"remove", Request::RejectRelation{edge}, Response::ok("removed")},
      {"remove again", Request::RejectRelation{edge}, Response::error("that relation is already gone")},
  };
  run_steps(steps, [this](const Request& r) { return send(r); });
}

TEST_F(ReviewWritesTest, AClaimCorrectionIsStoredRedactedWithItsImpact) {
  const auto frame = seed([](WriteSeed& s, vesk_store::Store&) {
    const auto f = s.frame(kAt, "com.example.editor");
    s.seen_on_frame(s.node("topic", "deploy keys"), f, kAt);
    return f;
  });
  // A credential-shaped token: "ghp_" and 36 token characters.
  const std::string secret = "ghp_aB3dE5gH7jK9mN2pQ4sT1vW2yZ4xC6bV8nM0";
  const auto reply = send(Request::CorrectClaim{"the deploy key is " + secret, ClaimJudgement::SourceUnsupported,
                                                {frame.value, 424242}});
  const auto* corrected = reply.get_if<Response::ClaimCorrected>();
  ASSERT_NE(corrected, nullptr) << reply.debug();
  EXPECT_EQ(corrected->judgement, ClaimJudgement::SourceUnsupported);
  EXPECT_EQ(corrected->sources, 1u);
  EXPECT_EQ(corrected->source_frame_ids, std::vector<std::int64_t>{frame.value});
  EXPECT_FALSE(corrected->duplicate);
  EXPECT_EQ(count("SELECT count(*) FROM claim_feedback WHERE judgement = 'source_unsupported'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM claim_feedback WHERE instr(claim_text, 'aB3dE5gH7jK9') > 0"), 0);

  const auto again = send(Request::CorrectClaim{"the deploy key is " + secret, ClaimJudgement::SourceUnsupported,
                                                {frame.value}});
  ASSERT_TRUE(again.is<Response::ClaimCorrected>()) << again.debug();
  EXPECT_TRUE(again.get_if<Response::ClaimCorrected>()->duplicate);
}

TEST_F(ReviewWritesTest, ARenameAnswersTheNameAsGivenWithItsServableSourcesAndRelations) {
  struct Seeded {
    NodeId node, other;
  };
  const auto n = seed([](WriteSeed& s, vesk_store::Store& store) {
    Seeded seeded{s.node("topic", "alpha project"), s.node("topic", "gamma")};
    s.seen_on_frame(seeded.node, s.frame(kAt, "com.example.editor"), kAt);
    s.seen_on_frame(seeded.node, s.frame(kAt + 1, "com.example.private"), kAt + 1);
    EXPECT_TRUE(store.upsert_edge(seeded.node, seeded.other, "mentions", std::nullopt, kAt));
    return seeded;
  });
  ASSERT_EQ(send(Request::BlockApp{"com.example.private", std::nullopt}), Response::ok("com.example.private"));
  const std::vector<Step> steps = {
      {"same name", Request::Rename{n.node.value, "alpha project"}, Response::ok("unchanged")},
      {"blank", Request::Rename{n.node.value, "   "}, Response::error("a name cannot be empty")},
      {"taken", Request::Rename{n.node.value, "Gamma"},
       Response::error(fmt::format("another entity is already called that (id {})", n.other.value))},
      {"gone", Request::Rename{999'999, "whatever"}, Response::error("that entity is gone")},
      {"renamed", Request::Rename{n.node.value, "Beta Project"},
       Response::Renamed{.node_id = n.node.value, .label = "Beta Project", .sources = 1, .sources_truncated = false, .relations = 1}},
  };
  run_steps(steps, [this](const Request& r) { return send(r); });
}

TEST_F(ReviewWritesTest, DedupePreviewListsThePairsAndApplyMergesThem) {
  seed([](WriteSeed& s, vesk_store::Store& store) {
    auto propose = [&](std::string_view a, std::string_view b) {
      const auto first = s.raw_node("file", a);
      const auto second = s.raw_node("file", b);
      EXPECT_TRUE(store.propose_merge(first, second, "exact_normalized", 1.0, kAt));
    };
    propose("src/app/components/button.tsx", "components/button.tsx");  // cut off
    propose("docs/rep0rt-final.md", "docs/report-final.md");            // a misreading
    propose("lib/widgets/table.cc", "widgets/table.cc");                // cut off, but of two files
    s.raw_node("file", "app/widgets/table.cc");
    propose("alpha-module.cc", "beta-module.cc");          // not one thing
    propose("Docs/Guide-Main.md", "docs/guide-main.md");  // equal once lowered
    return 0;
  });
  using Pair = std::tuple<std::string, std::string, std::string>;
  const std::vector<Pair> pairs = {
      {"src/app/components/button.tsx", "components/button.tsx", "one is the other, cut off"},
      {"docs/report-final.md", "docs/rep0rt-final.md", "differ only by characters OCR confuses"},
  };
  const auto open = [this] { return count("SELECT count(*) FROM merge_candidates WHERE state = 'proposed'"); };

  EXPECT_EQ(send(Request::Dedupe{false}),
            Response(Response::Dedupe{.merged = 0, .pairs = pairs, .left_for_you = 3, .stale = 0}));
  EXPECT_EQ(open(), 5);
  EXPECT_EQ(send(Request::Dedupe{true}),
            Response(Response::Dedupe{.merged = 2, .pairs = pairs, .left_for_you = 3, .stale = 0}));
  EXPECT_EQ(open(), 3);
  EXPECT_EQ(count("SELECT count(*) FROM nodes WHERE label IN ('components/button.tsx', 'docs/rep0rt-final.md') "
                  "AND retired_at_ms IS NOT NULL"),
            2);
}

}  // namespace
}  // namespace vesk_daemon::testing
