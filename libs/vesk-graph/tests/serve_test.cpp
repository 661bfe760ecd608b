// The serving filter: which examined sightings the rules of the moment let through, and what is
// served of a ranked list.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/serve.h"
#include "vesk_graph/source_memo.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::testing {
namespace {

using serve::Filtered;
using serve::Source;
using vesk_store::blocklist::Blocklist;
using vesk_store::blocklist::RuleKind;

std::vector<std::int64_t> order_of(const std::vector<serve::Served>& served) {
  std::vector<std::int64_t> ids;
  for (const auto& s : served) ids.push_back(s.ranked.node.value);
  return ids;
}

TEST(Rescore, CutsTheFrequencyToTheServableShare) {
  struct Case {
    const char* name;
    std::int64_t frequency;
    int servable;
    int blocked;
    double half_life_days;
    std::int64_t effective;  // the frequency the score is computed with; 0: the score is 0.0
  };
  const Case cases[] = {
      {"7.5 rounds away from zero", 10, 3, 1, 14.0, 8},
      {"0.2 rounds to 0, raised to 1", 2, 1, 9, 14.0, 1},
      {"1.5 rounds to 2", 3, 1, 1, 14.0, 2},
      {"2.4 rounds to 2", 4, 3, 2, 14.0, 2},
      {"a half-life of zero scores nothing", 10, 3, 1, 0.0, 0},
  };
  for (const Case& c : cases) {
    const Entry entry{"topic", {c.frequency, c.frequency, 0, kNow}, c.half_life_days};
    Filtered f;
    // Newest first; the newest servable source is 2 days old, although the entry was seen now.
    for (int i = 0; i < c.servable; ++i) f.sources.push_back(Source{i + 1, kNow - (2 + i) * kDay});
    f.blocked = static_cast<std::uint64_t>(c.blocked);
    const double expected = c.effective == 0 ? 0.0
                                             : (1.0 + std::log(static_cast<double>(c.effective))) *
                                                   std::exp2(-2.0 / c.half_life_days);
    EXPECT_DOUBLE_EQ(serve::rescore(entry, f, kNow), expected) << c.name;
  }
}

using ServingFilter = GraphStore;

TEST_F(ServingFilter, EachRuleKindCoversItsPartOfTheProvenance) {
  const NodeId n = node("topic", "budget");
  const FrameId editor = frame(kNow - 4000, kEditor);
  const FrameId vault = frame(kNow - 3000, kVault);
  const FrameId bank = frame(kNow - 2000, kBank);
  const std::int64_t msg = message("codex", "/home/me/secret-project", kNow - 1000);
  sight(n, editor, kNow - 4000);
  sight(n, vault, kNow - 3000);
  sight(n, bank, kNow - 2000);
  sight_message(n, msg, kNow - 1000);

  struct Case {
    const char* name;
    Blocklist rules;
    std::vector<Source> sources;
    std::uint64_t blocked;
  };
  const Source from_editor{editor.value, kNow - 4000}, from_vault{vault.value, kNow - 3000},
      from_bank{bank.value, kNow - 2000}, from_message{-msg, kNow - 1000};
  const Case cases[] = {
      {"no rules", Blocklist(), {from_message, from_bank, from_vault, from_editor}, 0},
      {"bundle id, any case", Blocklist({GraphStore::rule(RuleKind::bundle_id, "COM.VAULT")}),
       {from_message, from_bank, from_editor}, 1},
      {"application name", Blocklist({GraphStore::rule(RuleKind::app_name_substr, "vau")}),
       {from_message, from_bank, from_editor}, 1},
      {"the agent stands for the application", Blocklist({GraphStore::rule(RuleKind::app_name_substr, "codex")}),
       {from_bank, from_vault, from_editor}, 1},
      {"window title", Blocklist({GraphStore::rule(RuleKind::window_title_substr, "password")}),
       {from_message, from_bank, from_editor}, 1},
      {"the working directory stands for the title",
       Blocklist({GraphStore::rule(RuleKind::window_title_substr, "secret-project")}),
       {from_bank, from_vault, from_editor}, 1},
      {"url host and its subdomains", Blocklist({GraphStore::rule(RuleKind::url_host, "bank.example")}),
       {from_message, from_vault, from_editor}, 1},
      {"an allow rule wins", Blocklist({GraphStore::rule(RuleKind::url_host, "bank.example"),
                                        GraphStore::rule(RuleKind::bundle_id, "com.browser", true)}),
       {from_message, from_bank, from_vault, from_editor}, 0},
  };
  for (const Case& c : cases) {
    const auto f = ok(serve::filter_sources(store(), c.rules, n, serve::kListLimit));
    EXPECT_EQ(f.sources, c.sources) << c.name;
    EXPECT_EQ(f.blocked, c.blocked) << c.name;
    EXPECT_FALSE(f.sources_truncated) << c.name;
  }
}

TEST_F(ServingFilter, ExaminesOnlyTheNewestSightingsUpToTheLimit) {
  const NodeId older_ok = node("topic", "older sightings pass");
  const NodeId at_limit = node("topic", "sixty-four");
  const NodeId below_limit = node("topic", "sixty-three");
  const NodeId unseen = node("topic", "unseen");
  sightings(older_ok, 1, kNow - kDay, kEditor);
  sightings(older_ok, 2, kNow, kVault);
  sightings(at_limit, 64, kNow, kEditor);
  sightings(below_limit, 63, kNow, kEditor);
  const Blocklist rules = blocking_app("com.vault");

  const std::vector<NodeId> nodes = {older_ok, at_limit, below_limit, unseen, unseen};
  const auto many = ok(serve::filter_sources_many(store(), rules, nodes, serve::kListLimit));
  EXPECT_EQ(many.size(), 4u);
  EXPECT_TRUE(many.at(at_limit).sources_truncated);
  EXPECT_EQ(many.at(at_limit).sources.size(), 64u);
  EXPECT_FALSE(many.at(below_limit).sources_truncated);
  EXPECT_EQ(many.at(unseen), Filtered{});

  const auto newest = ok(serve::filter_sources(store(), rules, older_ok, serve::kNewestOnly));
  EXPECT_TRUE(newest.sources.empty());
  EXPECT_EQ(newest.blocked, 1u);
  EXPECT_TRUE(newest.sources_truncated);
  const auto two = ok(serve::filter_sources(store(), rules, older_ok, 2));
  EXPECT_EQ(two.blocked, 2u);
  const auto every = ok(serve::filter_sources(store(), rules, older_ok, serve::kEverySource));
  EXPECT_EQ(every.sources.size(), 1u);
  EXPECT_EQ(every.blocked, 2u);
  EXPECT_FALSE(every.sources_truncated);

  // Blocked among the examined ones, the node is not served, however much older evidence passes.
  RankingCache cache;
  cache.record(older_ok, "topic", kNow, 3.0);
  const auto served = ok(serve::apply(store(), rules, cache, {Ranked{older_ok, 1.0}}, kNow, 2));
  EXPECT_TRUE(served.empty());
}

TEST_F(ServingFilter, NodesSeenOnOneFrameAreJudgedAlike) {
  const NodeId a = node("topic", "a");
  const NodeId b = node("topic", "b");
  const FrameId vault = frame(kNow - 2000, kVault);
  const FrameId editor = frame(kNow - 1000, kEditor);
  const std::int64_t msg = message("claude", "/home/me", kNow);
  for (NodeId n : {a, b}) {
    sight(n, vault, kNow - 2000);
    sight(n, editor, kNow - 1000);
    sight_message(n, msg, kNow);
  }
  const std::vector<NodeId> nodes = {a, b};
  const auto many = ok(serve::filter_sources_many(store(), blocking_app("com.vault"), nodes, 64));
  const Filtered expected{{{-msg, kNow}, {editor.value, kNow - 1000}}, 1, false};
  EXPECT_EQ(many.at(a), expected);
  EXPECT_EQ(many.at(b), expected);
}

TEST_F(ServingFilter, ApplyDropsKeepsAndScoresAgain) {
  const NodeId clear = node("topic", "clear");
  const NodeId unseen = node("topic", "unseen");
  const NodeId blocked = node("topic", "blocked");
  const NodeId partly = node("topic", "partly");
  const NodeId partly_uncached = node("topic", "partly, not cached");
  sightings(clear, 2, kNow, kEditor);
  sightings(blocked, 2, kNow, kVault);
  sightings(partly, 1, kNow, kVault);
  sightings(partly, 3, kNow - 2 * kDay, kEditor);
  sightings(partly_uncached, 1, kNow, kVault);
  sightings(partly_uncached, 1, kNow - kDay, kEditor);
  RankingCache cache;
  for (int i = 0; i < 10; ++i) cache.record(partly, "topic", kNow, 3.0);

  const auto served = ok(serve::apply(store(), blocking_app("com.vault"), cache,
                                      {Ranked{unseen, 0.25}, Ranked{blocked, 9.0}, Ranked{clear, 0.25},
                                       Ranked{partly, 0.1}, Ranked{partly_uncached, 5.0}},
                                      kNow, serve::kListLimit));
  ASSERT_EQ(served.size(), 3u);
  // Scored again: 10 x 3/4 sightings is 8, aged from the newest servable source, 2 days old.
  EXPECT_EQ(served[0].ranked.node, partly);
  EXPECT_DOUBLE_EQ(served[0].ranked.score, (1.0 + std::log(8.0)) * std::exp2(-2.0 / 3.0));
  EXPECT_EQ(served[0].filtered.blocked, 1u);
  EXPECT_EQ(served[0].filtered.sources.size(), 3u);
  // Equal scores by ascending node id; a node without sightings keeps its score.
  EXPECT_EQ(served[1], (serve::Served{Ranked{clear, 0.25}, ok(serve::filter_sources(store(), Blocklist(), clear, 64))}));
  EXPECT_EQ(served[2], (serve::Served{Ranked{unseen, 0.25}, Filtered{}}));
}

TEST_F(ServingFilter, EveryCopyOfANodeGetsTheVerdictOfItsFirst) {
  const NodeId blocked = node("topic", "blocked");
  const NodeId partly = node("topic", "partly");
  const NodeId clear = node("topic", "clear");
  sightings(blocked, 1, kNow, kVault);
  sightings(partly, 1, kNow, kVault);
  sightings(partly, 1, kNow - kDay, kEditor);
  sightings(clear, 1, kNow, kEditor);
  RankingCache cache;
  cache.record(partly, "topic", kNow, 3.0);

  const auto served = ok(serve::apply(
      store(), blocking_app("com.vault"), cache,
      {Ranked{blocked, 1.0}, Ranked{partly, 1.0}, Ranked{clear, 0.5}, Ranked{blocked, 3.0}, Ranked{partly, 7.0},
       Ranked{clear, 0.75}},
      kNow, serve::kListLimit));
  // Both copies of the partly blocked node are scored again alike (1 sighting, a day old); the
  // clear one keeps the scores it came with.
  ASSERT_EQ(order_of(served), (std::vector<std::int64_t>{partly.value, partly.value, clear.value, clear.value}));
  EXPECT_EQ(served[0], served[1]);
  EXPECT_DOUBLE_EQ(served[0].ranked.score, std::exp2(-1.0 / 3.0));
  EXPECT_EQ(served[0].filtered.blocked, 1u);
  EXPECT_EQ(served[2].ranked.score, 0.75);
  EXPECT_EQ(served[3].ranked.score, 0.5);
  EXPECT_EQ(served[2].filtered, served[3].filtered);
  EXPECT_EQ(served[3].filtered.sources.size(), 1u);
}

// The filter through the ranking cache remembers the sources it read; after every kind of change
// it must answer exactly as a fresh read does, and show the change.
TEST_F(ServingFilter, RememberedSourcesAnswerAsAFreshReadAfterEachChange) {
  const NodeId n = node("topic", "remembered");
  const NodeId other = node("topic", "other");
  sightings(n, 3, kNow - kDay, kEditor);
  sightings(other, 2, kNow - kDay, kVault);
  const std::vector<NodeId> nodes = {n, other};
  RankingCache cache;
  Blocklist rules = blocking_app("com.vault");
  std::uint64_t limit = serve::kListLimit;

  const struct {
    const char* what;
    std::function<void()> change;
    std::uint64_t sources, blocked;  // of n afterwards
  } changes[] = {
      {"nothing: read from memory", [] {}, 3, 0},
      {"a new blocked sighting", [&] { sight(n, frame(kNow, kVault), kNow); }, 3, 1},
      {"a new allowed sighting", [&] { sight(n, frame(kNow + 1, kEditor), kNow + 1); }, 4, 1},
      {"a rule change", [&] { rules = blocking_app("com.editor"); }, 1, 4},
      {"rules back", [&] { rules = blocking_app("com.vault"); }, 4, 1},
      {"a frame forgotten behind the cache's back",
       [&] { sql("DELETE FROM frames WHERE app_bundle_id = 'com.vault' AND captured_at_ms = " + std::to_string(kNow)); },
       4, 0},
      {"a lower limit", [&] { limit = 2; }, 2, 0},
      {"a higher limit again", [&] { limit = serve::kListLimit; }, 4, 0},
      {"the newest sighting forgotten and its id given to a sighting on another frame",
       [&] {
         sql("DELETE FROM frames WHERE id = (SELECT frame_id FROM sightings WHERE id = (SELECT max(id) FROM sightings))");
         ok(cache.refresh_after_forget(store(), std::vector<NodeId>{n}));
         sight(n, frame(kNow + 2, kVault), kNow + 1);
       },
       3, 1},
      {"retired", [&] { cache.retire(n); }, 3, 1},
  };
  for (const auto& c : changes) {
    c.change();
    const auto remembered = ok(serve::filter_sources_many(store(), rules, cache, nodes, limit));
    const auto fresh = ok(serve::filter_sources_many(store(), rules, nodes, limit));
    EXPECT_EQ(remembered, fresh) << c.what;
    EXPECT_EQ(remembered.at(n).sources.size(), c.sources) << c.what;
    EXPECT_EQ(remembered.at(n).blocked, c.blocked) << c.what;
    EXPECT_EQ(remembered.at(other).blocked, rules.rules() == blocking_app("com.vault").rules() ? 2u : 0u) << c.what;
  }
}

// Past its cap the memory keeps the sightings of the latest read only, and still judges them.
TEST(SourceMemo, TrimKeepsTheLatestReadAndItsVerdicts) {
  SourceMemo memo;
  const auto source = [](std::int64_t id) {
    return vesk_store::knowledge::SightingSource{
        id, id % 7, vesk_store::knowledge::NodeSourceRow{id % 100, id, id % 2 ? "com.vault" : "com.editor", {}, {}, {}}};
  };
  for (std::int64_t id = 1; id <= static_cast<std::int64_t>(SourceMemo::kCap) + 1; ++id) memo.add(source(id));
  const Blocklist rules({vesk_store::blocklist::Rule{.pattern = "com.vault", .kind = RuleKind::bundle_id}});
  memo.judge_under(rules);
  const std::vector<vesk_store::knowledge::NodeSighting> latest = {{3, 3}, {4, 4}};
  memo.trim(latest);
  EXPECT_EQ(memo.size(), 2u);
  EXPECT_EQ(memo.find(5), nullptr);
  ASSERT_NE(memo.find(3), nullptr);
  EXPECT_FALSE(memo.allowed(*memo.find(3), rules));
  EXPECT_TRUE(memo.allowed(*memo.find(4), rules));
}

}  // namespace
}  // namespace vesk_graph::testing
