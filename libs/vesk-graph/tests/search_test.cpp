// Search: label and screen-text matches, their weights, the serving filter and the caps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/search.h"
#include "vesk_graph/serve.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::testing {
namespace {

using search::Hit;
using search::SearchResult;
using vesk_store::blocklist::Blocklist;

class Search : public GraphStore {
 protected:
  SearchResult run(std::string_view query, std::size_t limit = 20, const Blocklist& rules = Blocklist()) {
    return ok(search::run(store(), rules, cache_, query, limit, kNow, 64));
  }
  void warm() { cache_ = ok(RankingCache::warm(store())); }
  double score(NodeId node) { return cache_.score(node, kNow).value_or(-1.0); }

  RankingCache cache_;
};

TEST_F(Search, RefusesQueriesShorterThanThreeCharacters) {
  const NodeId n = node("topic", "abc planning");
  sightings(n, 1, kNow);
  warm();
  struct Case {
    const char* query;
    std::size_t limit;
    bool too_short;
    std::size_t hits;
  };
  const Case cases[] = {
      {"  ab \t", 20, true, 0},
      {"", 20, true, 0},
      {"ab", 0, true, 0},
      {" abc ", 20, false, 1},
      {"abc", 0, false, 0},
      {"xyz", 20, false, 0},
  };
  for (const Case& c : cases) {
    const auto result = run(c.query, c.limit);
    EXPECT_EQ(result.query_too_short, c.too_short) << '"' << c.query << '"';
    EXPECT_EQ(result.hits.size(), c.hits) << '"' << c.query << '"';
  }
}

TEST_F(Search, WeighsLabelMatchesAboveScreenText) {
  const NodeId both = node("repo", "kestrel");
  const NodeId text_only = node("person", "ada");
  const NodeId crowded = node("person", "grace");
  const NodeId label_unsighted = node("topic", "kestrel notes");
  // `both` is named on one of its two frames; `text_only` on 3 of its 12.
  const auto both_frames = sightings(both, 2, kNow);
  lines(both_frames[0], {"pushing kestrel to main"});
  const auto frames = sightings(text_only, 12, kNow - kDay);
  for (int i = 0; i < 3; ++i) lines(frames[i], {"review the kestrel branch"});
  // `crowded` shows on more matching frames than the cache knows sightings of.
  const auto crowded_frames = sightings(crowded, 2, kNow - 2 * kDay);
  for (FrameId f : crowded_frames) lines(f, {"kestrel build failed"});
  cache_.record(crowded, "person", kNow - 2 * kDay, 60.0);
  cache_.record(both, "repo", kNow, 45.0);
  cache_.record(both, "repo", kNow, 45.0);
  for (int i = 0; i < 12; ++i) cache_.record(text_only, "person", kNow - kDay - i * 60'000, 60.0);

  const auto result = run("kestrel");
  EXPECT_FALSE(result.query_too_short);
  ASSERT_EQ(result.hits.size(), 3u);
  EXPECT_EQ(result.hits[0], (Hit{both, score(both) * 1.5, 2, true, false}));
  EXPECT_EQ(result.hits[1], (Hit{crowded, score(crowded) * 1.0, 2, false, false}));
  EXPECT_EQ(result.hits[2], (Hit{text_only, score(text_only) * 0.25, 12, false, false}));
  (void)label_unsighted;  // matched, but with no entry in the cache it is not returned
}

TEST_F(Search, ServesOnlyWhatTheRulesLetThrough) {
  const NodeId hidden = node("topic", "orbital hidden");
  const NodeId partly = node("topic", "orbital partly");
  const NodeId open = node("topic", "orbital open");
  sightings(hidden, 2, kNow, kVault);
  sightings(partly, 1, kNow, kVault);
  sightings(partly, 3, kNow - kDay, kEditor);
  sightings(open, 1, kNow - 3 * kDay, kEditor);
  warm();

  const auto result = run("orbital", 20, blocking_app("com.vault"));
  ASSERT_EQ(result.hits.size(), 2u);
  const Entry& e = *cache_.entry(partly);
  const serve::Filtered f = ok(serve::filter_sources(store(), blocking_app("com.vault"), partly, 64));
  EXPECT_EQ(result.hits[0], (Hit{partly, serve::rescore(e, f, kNow) * 1.5, 3, true, false}));
  EXPECT_EQ(result.hits[1].node, open);
  EXPECT_EQ(result.hits[1].source_count, 1u);
}

TEST_F(Search, BestHitsHiddenBehindBlockedOnesAreFound) {
  // Twenty blocked nodes and one mostly blocked node rank above the three clear ones before the
  // filter; with a limit of 6, the 24 candidates are more than one round of filtering takes, and
  // the clear ones are found all the same, in their order.
  for (int i = 0; i < 20; ++i) sightings(node("topic", "beacon blocked " + std::to_string(i)), 1, kNow - i, kVault);
  const NodeId mostly = node("topic", "beacon mostly blocked");
  sightings(mostly, 9, kNow, kVault);
  sightings(mostly, 1, kNow - 10 * kDay, kEditor);
  std::vector<NodeId> clear;
  for (int k = 1; k <= 3; ++k) {
    clear.push_back(node("topic", "beacon clear " + std::to_string(k)));
    sightings(clear.back(), 1, kNow - k * kDay, kEditor);
  }
  warm();
  const auto result = run("beacon", 6, blocking_app("com.vault"));
  ASSERT_EQ(result.hits.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(result.hits[k].node, clear[k]) << k;
    EXPECT_DOUBLE_EQ(result.hits[k].score, 1.5 * std::exp2(-(k + 1) / 3.0)) << k;
  }
  EXPECT_EQ(result.hits[3].node, mostly);
  EXPECT_DOUBLE_EQ(result.hits[3].score, 1.5 * std::exp2(-10.0 / 3.0));
  EXPECT_EQ(result.hits[3].source_count, 1u);
}

TEST_F(Search, FilteringStopsOnlyWhenNoCandidateLeftCanEnter) {
  // With a limit of 8 (32 candidates, 24 in the first round), the first round's 24 mostly blocked
  // nodes already give 8 hits, but low ones: the six clear nodes that ranked below them before the
  // filter still take the lead.
  std::vector<NodeId> mostly;
  for (int i = 0; i < 24; ++i) {
    mostly.push_back(node("topic", "signal mostly " + std::to_string(i)));
    sightings(mostly.back(), 9, kNow, kVault);
    sightings(mostly.back(), 1, kNow - 10 * kDay, kEditor);
  }
  std::vector<NodeId> clear;
  for (int k = 1; k <= 6; ++k) {
    clear.push_back(node("topic", "signal clear " + std::to_string(k)));
    sightings(clear.back(), 1, kNow - k * kDay, kEditor);
  }
  warm();
  const auto result = run("signal", 8, blocking_app("com.vault"));
  std::vector<NodeId> got;
  for (const Hit& h : result.hits) got.push_back(h.node);
  std::vector<NodeId> expected = clear;
  expected.push_back(mostly[0]);
  expected.push_back(mostly[1]);
  EXPECT_EQ(got, expected);
}

TEST_F(Search, EqualScoresComeOutByNodeIdAndTheCapHolds) {
  const FrameId shared = frame(kNow);
  std::vector<NodeId> nodes;
  for (int i = 0; i < 501; ++i) {
    nodes.push_back(node("topic", "lantern " + std::to_string(i)));
    sight(nodes.back(), shared, kNow);
  }
  warm();
  const auto three = run("lantern", 3);
  ASSERT_EQ(three.hits.size(), 3u);
  EXPECT_EQ(three.hits[0].node, nodes[0]);
  EXPECT_EQ(three.hits[1].node, nodes[1]);
  EXPECT_EQ(three.hits[2].node, nodes[2]);
  EXPECT_EQ(run("lantern", 100'000).hits.size(), search::kMaxHits);
}

}  // namespace
}  // namespace vesk_graph::testing
