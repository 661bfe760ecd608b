// Forgetting through the daemon, over the socket with a trusted client: the replies and texts of
// each forget, counts equal to the previews', and the follow-ups (ranking cache, agent context
// rebuilt, delivery database reconciled) after every forget of captured data.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "handler_fixture.h"
#include "vesk_store/forget.h"
#include "vesk_store/redact.h"
#include "writes_seed.h"

namespace vesk_daemon::testing {
namespace {

using vesk_store::redact::RuleScope;
using vesk_types::NodeId;

// Replaces the loop steps with FollowUpSteps sharing seen_, so each test can count the context
// builds and delivery reconciliations that a forget triggers.
class ForgetWritesTest : public HandlerTest {
 protected:
  std::unique_ptr<LoopSteps> make_steps() override { return std::make_unique<FollowUpSteps>(seen_); }

  // Seeds on the loop and warms the shared cache as start-up does.
  template <class F>
  auto seed(F body) {
    // on_loop returns only after body has run, so taking body by reference is fine. The cache is
    // warmed after seeding, as at start-up, so ranked() can see the seeded nodes.
    return on_loop([&body](Daemon& d) {
      WriteSeed seed(d.store);
      auto result = body(seed);
      auto warm = vesk_graph::RankingCache::warm(d.store);
      EXPECT_TRUE(warm);
      // The cache is replaced only when warming succeeded; otherwise the EXPECT above has already
      // failed the test.
      if (warm) **d.shared->ranking.lock() = std::move(*warm);
      return result;
    });
  }

  // A node counts as ranked if it is among the top 1000 at the settable clock's wall time.
  bool ranked(NodeId node) {
    return on_loop([node, this](Daemon& d) {
      auto ranking = d.shared->ranking.lock();
      const auto top = (*ranking)->top(clock_.wall_ms(), 1000);
      return std::any_of(top.begin(), top.end(), [node](const auto& r) { return r.node == node; });
    });
  }

  // The builds and reconciliations since the last call.
  std::pair<int, int> follow_ups() {
    const std::pair now{seen_->builds.load(), seen_->reconciliations.load()};
    // Gives a delta, not a total: counters at (2, 2) after a previous reading of (1, 1) give (1,
    // 1).
    const auto since = std::pair{now.first - last_.first, now.second - last_.second};
    last_ = now;
    return since;
  }

  // seen_ is shared with the FollowUpSteps the rig owns. It is created as the fixture is built, so
  // it already exists when SetUp calls make_steps.
  std::shared_ptr<FollowUps> seen_ = std::make_shared<FollowUps>();
  std::pair<int, int> last_{0, 0};
  // One minute before the settable clock's start, so all seeded data lies in its past.
  static constexpr std::int64_t kAt = SettableClock::kWallStart - 60'000;
};

// Copies the counts into the reply's ForgetRuleCounts base; the test then fills the reply's own
// fields.
template <class Reply>
Reply with_counts(const vesk_types::forget::ForgetRuleCounts& counts) {
  Reply reply;
  static_cast<vesk_types::forget::ForgetRuleCounts&>(reply) = counts;
  return reply;
}

struct Refusal {
  const char* name;
  Request request;
  const char* text;
};

// Rule kinds are case-sensitive and the agent name must match exactly. Each refusal must leave the
// seeded frame and session in place.
TEST_F(ForgetWritesTest, RequestsThatNameNothingAreRefusedAndForgetNothing) {
  seed([](WriteSeed& s) {
    s.frame(kAt, "com.example.lead");
    s.session("claude-code", "session-1", {"hello"}, std::nullopt, kAt);
    return 0;
  });
  const std::vector<Refusal> cases = {
      {"blank host", Request::ForgetRule{"url_host", "   "}, "an empty rule matches nothing and would forget nothing"},
      {"unknown kind", Request::ForgetRule{"host", "example.com"}, "host is not a rule kind that can be forgotten"},
      {"kind with a capital", Request::ForgetRule{"Bundle_id", "com.example.lead"},
       "Bundle_id is not a rule kind that can be forgotten"},
      {"blank bundle", Request::ForgetApp{" \t "}, "an app with no bundle identifier cannot be forgotten"},
      {"unknown session", Request::ForgetSession{"claude-code", "session-2"}, "no such session"},
      {"agent matched exactly", Request::ForgetSession{"Claude-Code", "session-1"}, "no such session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.request), Response::error(c.text));
  }
  // (0, 0): no refusal triggers a rebuild or a reconciliation.
  EXPECT_EQ(follow_ups(), (std::pair{0, 0}));
  on_loop([](Daemon& d) {
    EXPECT_EQ(count_rows(d.store, "SELECT count(*) FROM frames"), 1);
    EXPECT_EQ(count_rows(d.store, "SELECT count(*) FROM agent_sessions"), 1);
  });
}

// ASSERT_GE allows the preview to count more than the seeded three frames and two messages. The
// reply text is formatted from the same preview fields, so it must equal the counts.
TEST_F(ForgetWritesTest, AnEntityForgetReportsItsFramesAndLinesAndRebuildsTheContext) {
  const auto node = seed([](WriteSeed& s) {
    const auto n = s.node("file", "design-notes-final.md");
    for (int i = 0; i < 3; ++i) s.seen_on_frame(n, s.frame(kAt + i, "com.example.editor"), kAt + i);
    s.session("codex", "session-7", {"first line", "second line"}, n, kAt);
    return n;
  });
  ASSERT_TRUE(ranked(node));
  auto preview = reader().forget_entity_preview(node);
  ASSERT_TRUE(preview);
  ASSERT_GE(preview->frames, 3u);
  ASSERT_GE(preview->messages, 2u);

  EXPECT_EQ(send(Request::ForgetEntity{node.value}),
            Response::ok(fmt::format("{} frame(s), {} conversation line(s), {} entit(ies) forgotten", preview->frames,
                                     preview->messages, preview->nodes_deleted)));
  EXPECT_EQ(follow_ups(), (std::pair{1, 1}));
  // After the forget and its follow-ups, the node is gone from the ranking cache.
  EXPECT_FALSE(ranked(node));
}

TEST_F(ForgetWritesTest, RuleAndAppForgetsAnswerThePreviewsCountsAndTheirFollowUps) {
  seed([](WriteSeed& s) {
    const auto n = s.node("topic", "quarterly planning");
    for (int i = 0; i < 2; ++i) s.seen_on_frame(n, s.frame(kAt + i, "com.example.lead"), kAt + i);
    s.frame(kAt + 5, " com.example.spaced");
    s.frame(kAt + 6, "com.example.kept");
    return 0;
  });
  // Of the four seeded frames, two carry com.example.lead; the spaced and kept bundles do not
  // match it.
  const RuleScope rule{.kind = RuleScope::Kind::bundle_id, .value = "com.example.lead"};
  auto rule_preview = reader().forget_rule_preview(rule);
  ASSERT_TRUE(rule_preview);
  ASSERT_EQ(rule_preview->frames, 2u);

  auto expected_rule = with_counts<Response::RuleForget>(*rule_preview);
  expected_rule.rule_kind = "bundle_id";
  expected_rule.value = "com.example.lead";
  expected_rule.applied = true;
  // Spaces and a tab around the value are trimmed, both for matching and in the reply's value.
  EXPECT_EQ(send(Request::ForgetRule{"bundle_id", "  com.example.lead \t"}), Response(expected_rule));
  EXPECT_EQ(follow_ups(), (std::pair{1, 1}));

  // The identifier is matched and answered as sent, blank included.
  const RuleScope spaced{.kind = RuleScope::Kind::bundle_id, .value = " com.example.spaced"};
  auto app_preview = reader().forget_rule_preview(spaced);
  ASSERT_TRUE(app_preview);
  ASSERT_EQ(app_preview->frames, 1u);
  auto expected_app = with_counts<Response::AppForgot>(*app_preview);
  expected_app.bundle_id = " com.example.spaced";
  // Unlike a rule, an app forget keeps a leading blank, so only the one frame seeded with "
  // com.example.spaced" matches.
  EXPECT_EQ(send(Request::ForgetApp{" com.example.spaced"}), Response(expected_app));
  EXPECT_EQ(follow_ups(), (std::pair{1, 1}));

  // Two frames went by the rule and one by the app, leaving only com.example.kept.
  on_loop([](Daemon& d) { EXPECT_EQ(count_rows(d.store, "SELECT count(*) FROM frames"), 1); });
}

TEST_F(ForgetWritesTest, ASessionForgetRemovesItsNodesAndRebuildsTheContext) {
  const auto node = seed([](WriteSeed& s) {
    const auto n = s.node("topic", "only in the conversation");
    s.session("claude-code", "session-1", {"one", "two", "three"}, n, kAt);
    return n;
  });
  ASSERT_TRUE(ranked(node));
  // Three messages go, along with the node seen only in this session; a second forget of the same
  // session is refused.
  EXPECT_EQ(send(Request::ForgetSession{"claude-code", "session-1"}),
            Response::ok("3 message(s), 1 node(s) removed, 0 kept"));
  EXPECT_EQ(follow_ups(), (std::pair{1, 1}));
  EXPECT_FALSE(ranked(node));
  EXPECT_EQ(send(Request::ForgetSession{"claude-code", "session-1"}), Response::error("no such session"));
}

TEST_F(ForgetWritesTest, AFailedReconciliationStillAnswersTheForget) {
  seed([](WriteSeed& s) { return s.frame(kAt, "com.example.lead"); });
  // Even with reconciliation failing, the reply is an ordinary AppForgot, and the attempt is still
  // counted as one reconciliation.
  seen_->fail_reconciliation = true;
  const auto reply = send(Request::ForgetApp{"com.example.lead"});
  const auto* forgot = reply.get_if<Response::AppForgot>();
  ASSERT_NE(forgot, nullptr) << reply.debug();
  EXPECT_EQ(forgot->frames, 1u);
  EXPECT_EQ(follow_ups(), (std::pair{1, 1}));
}

TEST_F(ForgetWritesTest, ExpiredPixelsAreDeletedOnceWithoutFollowUps) {
  // 40 × 86,400,000 ms is 40 days before kAt. The first reply is checked only for its type; the
  // second must report zero frames and zero bytes.
  seed([](WriteSeed& s) { return s.frame(kAt - 40LL * 86'400'000, "com.example.old"); });
  const auto first = send(Request::DeleteExpiredPixels{});
  ASSERT_TRUE(first.is<Response::ExpiredPixelsDeleted>()) << first.debug();
  EXPECT_EQ(send(Request::DeleteExpiredPixels{}), Response(Response::ExpiredPixelsDeleted{.frames = 0, .bytes_freed = 0}));
  // Deleting expired pixels triggers no rebuild and no reconciliation.
  EXPECT_EQ(follow_ups(), (std::pair{0, 0}));
}

}  // namespace
}  // namespace vesk_daemon::testing
