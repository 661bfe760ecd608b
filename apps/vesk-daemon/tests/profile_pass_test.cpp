// The profile pass: what it gathers and sends, when it sends nothing, and what it keeps.
#include <gtest/gtest.h>

#include "passes_fixture.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/testing.h"

namespace vesk_daemon::testing {
namespace {

// The helpers build nodes, warm the ranking and run the profile pass against the fake provider.
class ProfilePassTest : public PassesTest {
 protected:
  // A node sighted on a new frame of the application.
  vesk_types::NodeId sighted(std::string type, std::string label, std::string bundle = "com.editor") {
    // frame_at_ is pre-incremented, so each sighted node gets a frame of its own at a strictly
    // later time: 1001, 1002 and so on.
    const auto on = frame(++frame_at_, {label + " is on screen"}, std::move(bundle));
    auto node = store().create_node_from_reading(type, label, on, "test-reading", 0.9, now());
    EXPECT_TRUE(node) << node.error().message();
    // The edges in the tests are sighted on whichever frame was made last.
    last_frame_ = on;
    return *node;
  }

  // The ranking reflects only what is stored at the time of the call, so nodes and blocks must be
  // in place before it.
  void warm() {
    auto cache = vesk_graph::RankingCache::warm(store());
    ASSERT_TRUE(cache);
    **shared_->ranking.lock() = std::move(*cache);
  }

  // Candidates are the top kProfileCandidates of the ranking at now(). The privacy rules come from
  // the shared state, and the ranking lock is held for the whole gathering.
  ProfileInputs inputs() {
    auto rules = rules_within(*shared_).value();
    auto ranking = shared_->ranking.lock();
    auto gathered = profile_inputs(store(), *rules, **ranking, now(), (*ranking)->top(now(), kProfileCandidates));
    EXPECT_TRUE(gathered) << (gathered ? "" : gathered.error().text());
    // On failure the expectation records the error text and an empty set of inputs is returned.
    return gathered.value_or(ProfileInputs{});
  }

  // Starts a pass and collects its reply; whether a profile was stored, and the lines.
  std::pair<bool, std::vector<std::string>> run_pass() {
    // stored is ORed over every collect, so a true from one poll is not lost when a later poll
    // returns false.
    auto& pass = steps().profile;
    bool stored = false;
    auto lines = run_until_idle([&] { pass.start(*daemon_, now()); },
                                [&] { stored = pass.collect(*daemon_, now()) || stored; },
                                [&] { return pass.running(); });
    return {stored, lines};
  }

  // Yields -1 when the query result is NULL, for example MIN over an empty table.
  std::int64_t count(const std::string& sql) {
    return vesk_store::testing::connection_of(store()).one<std::int64_t>(sql).value().value_or(-1);
  }

  std::int64_t frame_at_ = 1000;
  vesk_types::FrameId last_frame_;
};

TEST_F(ProfilePassTest, TheTierHeldOrWithoutWriterOrFactsSendsNothing) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string line;
  };
  // The cases accumulate. With nothing sighted the reason is "no facts". Removing the writer then
  // outranks it, and switching the tier off outranks both, which shows the order the pass checks
  // them in.
  const std::vector<Case> cases = {
      {"no facts", [] {}, "[veskd] profile: nothing rankable and unsuppressed to write from \u2014 a new install, or "
                          "everything is blocked"},
      {"no writer", [&] { daemon_->profile_settings.reset(); },
       "[veskd] profile: no writer \u2014 this tier is switched on and shares the relation credential, which is not "
       "set. `veskd relate-key` sets one; no restart is needed once it is there."},
      {"switched off", [&] { set("profile.enabled", "false"); },
       "[veskd] profile: switched off \u2014 nothing is written"},
  };
  // Each case adds to the one before it: the later reason is what stops the pass first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Starting alone prints exactly one line and leaves the pass not running, so no request is
    // sent.
    EXPECT_EQ(lines_of([&] { steps().profile.start(*daemon_, now()); }), std::vector<std::string>{c.line});
    EXPECT_FALSE(steps().profile.running());
  }
  // No case marks the profile tier ready or reaches the fake provider.
  EXPECT_FALSE(shared_->tier_ready.profile.load());
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(ProfilePassTest, FactsAreServableNodesAndLinksJoinFactsOnceFromEachEnd) {
  const auto alpha = sighted("project", "alpha");
  const auto bob = sighted("person", "Bob Smith");
  const auto hidden = sighted("topic", "payroll", "com.vault");
  ASSERT_TRUE(store().upsert_edge_with_sighting(alpha, bob, "owned_by", std::nullopt, last_frame_, 0.9, "test", now()));
  ASSERT_TRUE(store().upsert_edge_with_sighting(alpha, hidden, "mentions", std::nullopt, last_frame_, 0.9, "test",
                                                now()));
  // Only payroll's application is blocked, so payroll drops out of the facts and its mentions edge
  // drops out of the links.
  block_app("com.vault");
  warm();

  const auto gathered = inputs();
  std::vector<std::string> labels;
  for (const auto& fact : gathered.facts) labels.push_back(fact.label);
  std::ranges::sort(labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"Bob Smith", "alpha"}));
  // The edge is among the first of both its ends, so it is listed from each; the blocked end is none.
  const vesk_relate::profile::Link link{"alpha", "owned_by", "Bob Smith"};
  EXPECT_EQ(gathered.links, (std::vector<vesk_relate::profile::Link>{link, link}));
}

TEST_F(ProfilePassTest, AWrittenProfileIsStoredAndOnlyTheTwentyNewestAreKept) {
  const auto alpha = sighted("project", "alpha");
  sighted("topic", "payroll", "com.vault");
  block_app("com.vault");
  warm();
  // Twenty older profiles are written with generation times 1 through 20.
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(store().write_profile("older", "Older.", std::vector{alpha}, 0, i));
  }
  // The reply cites "alpha", which is in the input, so its one claim is kept.
  fake_.reply_json(text_reply(R"({"text":"Alpha is the main project.","cites":["alpha"]}]})"));

  const auto [stored, lines] = run_pass();

  EXPECT_TRUE(stored);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[veskd] profile: rewritten from 1 fact(s) and 0 link(s) \u00b7 1 claim(s) kept citing 1 "
                       "thing(s), 0 refused for citing nothing observed, 0 over the length the injection can carry "
                       "\u00b7 read it with `veskd profile`"});
  // With 21 written and 20 kept, the minimum generation time rises from 1 to 2, so the oldest
  // profile was dropped.
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 20);
  EXPECT_EQ(count("SELECT MIN(generated_at_ms) FROM profiles"), 2);
  EXPECT_EQ(store().current_profile().value()->body, "Alpha is the main project.");
  ASSERT_EQ(fake_.request_count(), 1u);
  // The blocked node's label never reaches the provider.
  EXPECT_EQ(fake_.requests()[0].body.find("payroll"), std::string::npos);
}

TEST_F(ProfilePassTest, AReplyCitingNothingGivenStoresNothing) {
  sighted("project", "alpha");
  warm();
  // "nobody" is not among the facts given, so the pass refuses the one claim and stores no
  // profile.
  fake_.reply_json(text_reply(R"({"text":"Someone else.","cites":["nobody"]}]})"));
  const auto [stored, lines] = run_pass();
  EXPECT_FALSE(stored);
  EXPECT_EQ(lines, std::vector<std::string>{"[veskd] profile: nothing written \u2014 1 claim(s) from 1 fact(s) cited "
                                            "something that was not in the input (`veskd profile --once` prints "
                                            "which)"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
}

}  // namespace
}  // namespace vesk_daemon::testing
