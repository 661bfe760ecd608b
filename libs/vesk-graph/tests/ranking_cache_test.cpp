// The ranking cache: the decay score, the served order, recording sightings, and warming,
// restoring and refreshing entries from the main database.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/decay.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::testing {
namespace {

// Tests decay scoring, the served ranking order and RankingCache. decay_score and sort_ranked are
// checked directly. The in-memory tests record, retire and list entries, and compare top and
// top_of_type against a full sort of per-entry scores. The store tests fill a GraphStore with
// nodes, sightings and merges, then check that warm, restore and refresh_after_forget load only
// live, sighted nodes with the store's stats and decay_policy half-lives. They also check that
// source_tier remembers a tier until a change makes it read the store again.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds an expected list from (node id, score) pairs, kept in the order given.
std::vector<Ranked> ranked(std::initializer_list<std::pair<std::int64_t, double>> rows) {
  std::vector<Ranked> out;
  for (auto [id, score] : rows) out.push_back(Ranked{NodeId{id}, score});
  return out;
}

TEST(DecayScore, FollowsTheHalfLife) {
  struct Case {
    const char* name;
    std::int64_t frequency;
    std::int64_t age_ms;  // now - last seen
    double half_life_days;
    double expected;
  };
  // Expected values follow (1 + ln frequency), halved once per half-life of age; for example,
  // frequency 3 at 6 days with a 3-day half-life is two halvings, giving (1 + ln 3) / 4. A
  // frequency of zero or less, or a half-life that is zero, negative, infinite or NaN, scores 0,
  // and a last sighting in the future counts as age 0.
  const Case cases[] = {
      {"seen once just now", 1, 0, 14.0, 1.0},
      {"one half-life later", 1, 14 * kDay, 14.0, 0.5},
      {"two half-lives later", 3, 6 * kDay, 3.0, (1.0 + std::log(3.0)) / 4.0},
      {"ten sightings raise the base", 10, 0, 14.0, 1.0 + std::log(10.0)},
      {"seen in the future counts as now", 4, -5 * kDay, 7.0, 1.0 + std::log(4.0)},
      {"no frequency", 0, 0, 14.0, 0.0},
      {"negative frequency", -3, 0, 14.0, 0.0},
      {"zero half-life", 5, 0, 0.0, 0.0},
      {"negative half-life", 5, 0, -1.0, 0.0},
      {"infinite half-life", 5, 0, kInf, 0.0},
      {"half-life not a number", 5, 0, kNaN, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(decay_score(c.frequency, kNow - c.age_ms, c.half_life_days, kNow), c.expected) << c.name;
  }
}

TEST(DecayScore, AgesSpanningTheWholeClockDoNotWrap) {
  const auto min = std::numeric_limits<std::int64_t>::min();
  const auto max = std::numeric_limits<std::int64_t>::max();
  // max minus min overflows int64; the score must come out fully decayed at 0 instead of wrapping
  // to a negative age that would score 1. Reversed, the sighting lies in the future and scores 1.
  EXPECT_EQ(decay_score(1, min, 14.0, max), 0.0);
  EXPECT_EQ(decay_score(1, max, 14.0, min), 1.0);
}

TEST(RankedOrder, ScoreDescendingThenNodeAscendingWithNaNLast) {
  // Infinity leads, and the equal scores of 0.5 order by id (4 before 7). -1 follows them, and
  // both NaNs go last, again by id.
  auto list = ranked({{7, 0.5}, {3, kNaN}, {9, 2.0}, {4, 0.5}, {1, kNaN}, {2, -1.0}, {8, kInf}});
  sort_ranked(list);
  std::vector<std::int64_t> order;
  for (const Ranked& r : list) order.push_back(r.node.value);
  EXPECT_EQ(order, (std::vector<std::int64_t>{8, 9, 4, 7, 2, 1, 3}));
}

TEST(RankingCacheMemory, EmptyCacheListsNothing) {
  const RankingCache cache;
  EXPECT_TRUE(cache.top(kNow, 10).empty());
  EXPECT_TRUE(cache.top_of_type(kNow, "task", 10).empty());
  // An empty cache answers 14 days for a type it has no row for.
  EXPECT_DOUBLE_EQ(cache.half_life("window"), 14.0);
}

TEST(RankingCacheMemory, TopCutsToTheLimitInTheServedOrder) {
  RankingCache cache;
  cache.record(NodeId{5}, "topic", kNow, 3.0);
  cache.record(NodeId{2}, "topic", kNow, 3.0);
  cache.record(NodeId{9}, "topic", kNow, 3.0);
  cache.record(NodeId{4}, "topic", kNow - 3 * kDay, 3.0);  // one half-life old
  cache.record(NodeId{1}, "topic", kNow, 0.0);             // a half-life that scores nothing
  EXPECT_TRUE(cache.top(kNow, 0).empty());
  // A limit of 0 lists nothing; the equal scores of 1.0 order by id, so a limit of 2 keeps 2 and 5
  // and drops 9.
  EXPECT_EQ(cache.top(kNow, 2), ranked({{2, 1.0}, {5, 1.0}}));
  // Node 1 scores 0 but is still listed.
  EXPECT_EQ(cache.top(kNow, 50), ranked({{2, 1.0}, {5, 1.0}, {9, 1.0}, {4, 0.5}, {1, 0.0}}));
}

TEST(RankingCacheMemory, TopOfTypeComparesTheTypeExactly) {
  RankingCache cache;
  cache.record(NodeId{1}, "task", kNow - kDay, 21.0);
  cache.record(NodeId{2}, "Task", kNow, 21.0);
  cache.record(NodeId{3}, "task", kNow, 21.0);
  cache.record(NodeId{4}, "decision", kNow, 120.0);
  // Types match exactly, so neither "Task" nor the prefix "tas" counts as task; task 3, seen now,
  // ranks above task 1, seen a day earlier.
  const auto tasks = cache.top_of_type(kNow, "task", 10);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].node, NodeId{3});
  EXPECT_EQ(tasks[1].node, NodeId{1});
  EXPECT_EQ(cache.top_of_type(kNow, "task", 1).size(), 1u);
  EXPECT_TRUE(cache.top_of_type(kNow, "tas", 10).empty());
}

TEST(RankingCacheMemory, RecordCountsIntoAnExistingEntry) {
  RankingCache cache;
  cache.record(NodeId{1}, "task", 5000, 21.0);
  ASSERT_NE(cache.entry(NodeId{1}), nullptr);
  // An Entry holds the type, four stats and the half-life; a first record sets both counts to 1
  // and both times to the sighting time.
  EXPECT_EQ(*cache.entry(NodeId{1}), (Entry{"task", {1, 1, 5000, 5000}, 21.0}));
  // An earlier sighting lowers the first time only; the type and half-life given are ignored.
  cache.record(NodeId{1}, "file", 2000, 7.0);
  EXPECT_EQ(*cache.entry(NodeId{1}), (Entry{"task", {2, 2, 2000, 5000}, 21.0}));
  // A later sighting raises only the last time; both counts rise on every record.
  cache.record(NodeId{1}, "file", 9000, 7.0);
  EXPECT_EQ(*cache.entry(NodeId{1}), (Entry{"task", {3, 3, 2000, 9000}, 21.0}));
}

TEST(RankingCacheMemory, RetireRemovesOnlyThatNode) {
  RankingCache cache;
  for (std::int64_t id = 1; id <= 4; ++id) cache.record(NodeId{id}, "topic", kNow - id * kDay, 3.0);
  cache.retire(NodeId{2});
  // Retiring the same node again, or retiring an unknown id, changes nothing.
  cache.retire(NodeId{2});
  cache.retire(NodeId{77});
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.entry(NodeId{2}), nullptr);
  const auto top = cache.top(kNow, 10);
  ASSERT_EQ(top.size(), 3u);
  // The remaining nodes keep their order by age, with 1 the newest, and keep their stats.
  EXPECT_EQ(top[0].node, NodeId{1});
  EXPECT_EQ(top[1].node, NodeId{3});
  EXPECT_EQ(top[2].node, NodeId{4});
  EXPECT_EQ(cache.entry(NodeId{4})->stats.last_seen_ms, kNow - 4 * kDay);
}

// The cache keeps what ranking reads apart from the entries; after any mix of changes, its lists
// must equal a full sort of the entries' own scores.
TEST(RankingCacheMemory, ListsAgreeWithAFullSortAfterManyChanges) {
  RankingCache cache;
  // The fixed seed makes the 5,000 steps repeat exactly on every run.
  std::mt19937_64 rng(7);
  const char* types[] = {"task", "topic", "repo", "decision", "url"};
  std::set<std::int64_t> ids;
  for (int step = 0; step < 5000; ++step) {
    const std::int64_t id = 1 + static_cast<std::int64_t>(rng() % 400);
    // About one step in five retires a node and the rest record one, so ids come and go among 400
    // possible values.
    if (rng() % 5 == 0) {
      cache.retire(NodeId{id});
      ids.erase(id);
    } else {
      // Whole days apart, so that equal scores (and so the order by node id) are common.
      const std::int64_t at = kNow - static_cast<std::int64_t>(rng() % 20) * kDay;
      // Type and half-life depend only on the id, and an id with id % 4 of 0 gets a zero half-life
      // that scores 0.
      cache.record(NodeId{id}, types[id % 5], at, static_cast<double>(id % 4) * 7.0);
      ids.insert(id);
    }
  }
  ASSERT_EQ(cache.size(), ids.size());
  // Rebuilds each expected list from the live ids using score and sort_ranked, checking the
  // cache's ordered lists against its own entries.
  const auto expected = [&](const char* type, std::size_t limit) {
    std::vector<Ranked> all;
    for (std::int64_t id : ids) {
      if (type != nullptr && cache.entry(NodeId{id})->node_type != type) continue;
      all.push_back(Ranked{NodeId{id}, *cache.score(NodeId{id}, kNow)});
    }
    sort_ranked(all);
    if (all.size() > limit) all.resize(limit);
    return all;
  };
  // The limits fall below, near and above the number of live entries.
  for (std::size_t limit : {1u, 7u, 50u, 1000u}) {
    EXPECT_EQ(cache.top(kNow, limit), expected(nullptr, limit)) << limit;
    for (const char* type : types) EXPECT_EQ(cache.top_of_type(kNow, type, limit), expected(type, limit)) << type;
  }
}

using RankingCacheStore = GraphStore;

TEST_F(RankingCacheStore, WarmLoadsLiveNodesWithSightings) {
  const NodeId repo = node("repo", "vesk");
  const NodeId odd = node("zeta", "a type without a row");
  const NodeId unseen = node("topic", "never sighted");
  const NodeId absorbed = node("repo", "vesk-old");
  sightings(repo, 3, kNow);
  // odd is sighted once, exactly 14 days before kNow.
  sight(odd, frame(kNow - 14 * kDay), kNow - 14 * kDay);
  sightings(absorbed, 2, kNow - kDay);
  // absorbed is merged into repo, so warming must skip it.
  merge(repo, absorbed);

  const auto cache = ok(RankingCache::warm(store()));
  // Only repo and odd are both live and sighted.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.entry(unseen), nullptr);
  EXPECT_EQ(cache.entry(absorbed), nullptr);
  ASSERT_NE(cache.entry(repo), nullptr);
  EXPECT_EQ(cache.entry(repo)->node_type, "repo");
  EXPECT_EQ(cache.entry(repo)->half_life_days, 45.0);
  // The cached stats must equal what the store reports for the node.
  EXPECT_EQ(cache.entry(repo)->stats, ok(store().node_stats(repo)).value());
  // A type without a row of its own decays with the "*" row of 14 days.
  EXPECT_DOUBLE_EQ(*cache.score(odd, kNow), 0.5);
}

// Warming reads every decay_policy row, so each type's half-life is known before any node of that
// type is sighted.
TEST_F(RankingCacheStore, WarmKnowsEveryHalfLifeBeforeItsTypeIsSighted) {
  const auto cache = ok(RankingCache::warm(store()));
  EXPECT_EQ(cache.size(), 0u);
  const struct {
    const char* type;
    double days;
  } cases[] = {{"window", 3.0}, {"topic", 3.0},  {"file", 7.0},     {"url", 10.0},
               {"task", 21.0},  {"repo", 45.0},  {"person", 60.0},  {"open_question", 90.0},
               {"decision", 120.0}, {"project", 45.0}, {"anything else", 14.0}};
  for (const auto& c : cases) EXPECT_EQ(cache.half_life(c.type), c.days) << c.type;
}

TEST_F(RankingCacheStore, HalfLifeFallsBackToStarThenFourteenDays) {
  // Changing the "*" row changes the answer for unknown types; once the row is deleted, the answer
  // falls back to 14 days.
  sql("UPDATE decay_policy SET half_life_days = 5.0 WHERE node_type = '*'");
  EXPECT_EQ(ok(RankingCache::warm(store())).half_life("no such type"), 5.0);
  sql("DELETE FROM decay_policy WHERE node_type = '*'");
  EXPECT_EQ(ok(RankingCache::warm(store())).half_life("no such type"), 14.0);
}

TEST_F(RankingCacheStore, RestoreLoadsALiveNodeWithEverythingMergedIntoIt) {
  const NodeId keep = node("window", "terminal");
  const NodeId absorbed = node("window", "terminal 2");
  sightings(keep, 2, kNow);
  sightings(absorbed, 3, kNow - kDay);
  merge(keep, absorbed);

  RankingCache cache;  // nothing cached: the type's own row is read
  // restore returns true when it loads a node. The merged node's three sightings add to keep's
  // two, giving five observations, and the half-life read from the window row is then also what
  // half_life answers.
  EXPECT_TRUE(ok(cache.restore(store(), keep)));
  ASSERT_NE(cache.entry(keep), nullptr);
  EXPECT_EQ(cache.entry(keep)->half_life_days, 3.0);
  EXPECT_EQ(cache.entry(keep)->stats.observations, 5);
  EXPECT_EQ(cache.half_life("window"), 3.0);

  // A merged-away node, a missing one and one without sightings load nothing.
  EXPECT_FALSE(ok(cache.restore(store(), absorbed)));
  EXPECT_FALSE(ok(cache.restore(store(), NodeId{9999})));
  EXPECT_FALSE(ok(cache.restore(store(), node("topic", "unseen"))));
  // None of the refused restores added an entry.
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(RankingCacheStore, RefreshAfterForgetRewritesRemovesAndAddsNothing) {
  const NodeId kept = node("topic", "kept");
  const NodeId gone = node("topic", "gone");
  const NodeId uncached = node("topic", "uncached");
  sightings(kept, 2, kNow);
  sightings(uncached, 1, kNow);
  RankingCache cache;
  // kept is cached with stale stats from 50 days back.
  cache.record(kept, "topic", kNow - 50 * kDay, 3.0);
  cache.record(gone, "topic", kNow, 3.0);  // its sightings are no longer in the store

  const std::vector<NodeId> nodes = {kept, gone, uncached};
  // The refresh re-reads each listed node that is cached. kept gets the store's stats and keeps
  // its cached half-life, gone is dropped because the store has no sightings of it, and uncached
  // is not added even though it has sightings.
  ok(cache.refresh_after_forget(store(), nodes));
  ASSERT_NE(cache.entry(kept), nullptr);
  EXPECT_EQ(cache.entry(kept)->stats, ok(store().node_stats(kept)).value());
  EXPECT_EQ(cache.entry(kept)->half_life_days, 3.0);
  EXPECT_EQ(cache.entry(gone), nullptr);
  EXPECT_EQ(cache.entry(uncached), nullptr);
}

// The remembered tier follows the store: stronger with each recorded kind, read again whenever
// something may have weakened it or the kind is not known. A sighting written behind the cache's
// back shows when the tier is read from the store, and not while it is remembered.
TEST_F(RankingCacheStore, SourceTierIsRememberedAndReadAgainWhenItMayHaveChanged) {
  const NodeId n = node("topic", "remembered");
  const FrameId f = frame(kNow);
  sight(n, f, kNow, SourceKind::ocr);
  RankingCache cache;
  // With one OCR sighting the store answers tier 3; lower tiers are stronger.
  EXPECT_EQ(ok(cache.source_tier(store(), n)), 3);

  // This ax sighting goes straight to the store, so the remembered 3 still stands.
  sight(n, frame(kNow + 1), kNow + 1, SourceKind::ax);
  EXPECT_EQ(ok(cache.source_tier(store(), n)), 3) << "remembered, not read";
  cache.record(n, "topic", kNow + 2, 3.0, SourceKind::url);
  EXPECT_EQ(ok(cache.source_tier(store(), n)), 2) << "a recorded kind strengthens it";
  cache.record(n, "topic", kNow + 3, 3.0, SourceKind::ocr);
  EXPECT_EQ(ok(cache.source_tier(store(), n)), 2) << "a weaker kind changes nothing";

  const struct {
    const char* what;
    std::function<void()> change;
  } rereads[] = {
      {"record without a kind", [&] { cache.record(n, "topic", kNow + 4, 3.0); }},
      {"refresh after a forget", [&] { ok(cache.refresh_after_forget(store(), std::vector<NodeId>{n})); }},
      {"restore", [&] { ok(cache.restore(store(), n)); }},
      {"retire", [&] { cache.retire(n); }},
  };
  // Each change in the table clears the remembered tier, so the read after it goes to the store.
  for (const auto& c : rereads) {
    // A user-kind record makes the remembered tier 0, a value that exists only in the cache.
    cache.record(n, "topic", kNow + 5, 3.0, SourceKind::user);
    EXPECT_EQ(ok(cache.source_tier(store(), n)), 0) << c.what;
    c.change();
    // Read again, the store's OCR and ax sightings give 2; the url and user kinds were only
    // recorded in the cache, never written to the store.
    EXPECT_EQ(ok(cache.source_tier(store(), n)), 2) << c.what << " reads the store again";
  }
}

}  // namespace
}  // namespace vesk_graph::testing
