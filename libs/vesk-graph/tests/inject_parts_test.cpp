// The token estimate, the source tier and the servable profile.

#include <gtest/gtest.h>

#include <string>

#include "graph_fixture.h"
#include "vesk_graph/inject/profile.h"
#include "vesk_graph/inject/tier.h"
#include "vesk_graph/inject/estimate_tokens.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_store/profiles/stored_profile.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/sessions/resume.h"

namespace vesk_graph::testing {
namespace {

using inject::estimate_tokens;

TEST(EstimateTokens, CountsAsciiByFourAndOtherCharactersByOne) {
  struct Case {
    std::string text;
    std::uint64_t tokens;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 1},
      {"abcd", 1},
      {"abcde", 2},
      {"## Context from vesk\n", 6},
      {"\u00e9\u4e2d\U0001F600", 3},  // two, three and four bytes: one token each
      {"ab\u2014cd", 2},              // one dash, four ASCII characters
      {"a\u00e9", 2},
      {std::string(600, 'x'), 150},
      {std::string(601, 'x'), 151},
  };
  for (const Case& c : cases) EXPECT_EQ(estimate_tokens(c.text), c.tokens) << '"' << c.text << '"';
}

TEST(TierOfKind, UserThenAgentThenScreenReadings) {
  struct Case {
    const char* kind;
    inject::Tier tier;
  };
  const Case cases[] = {{"user", 0}, {"agent_session", 1}, {"ax", 2}, {"url", 2}, {"ocr", 3}, {"", 3}, {"USER", 3}};
  for (const Case& c : cases) EXPECT_EQ(inject::tier_of_kind(c.kind), c.tier) << c.kind;
}

using InjectParts = GraphStore;

TEST_F(InjectParts, TopTierIsTheStrongestKindOfTheNodesOwnSightings) {
  const NodeId seen_and_read = node("topic", "seen and read");
  const NodeId typed = node("topic", "typed");
  const NodeId unseen = node("topic", "unseen");
  const NodeId absorbed = node("topic", "absorbed");
  const FrameId f = frame(kNow);
  sight(seen_and_read, f, kNow, SourceKind::ocr);
  sight(seen_and_read, f, kNow, SourceKind::ax);
  sight(typed, f, kNow, SourceKind::ocr);
  sight(typed, f, kNow, SourceKind::user);
  sight(absorbed, f, kNow, SourceKind::user);
  merge(unseen, absorbed);
  EXPECT_EQ(ok(inject::top_tier(store(), seen_and_read)), 2);
  EXPECT_EQ(ok(inject::top_tier(store(), typed)), 0);
  // Only the node's own sightings count, not those of nodes merged into it.
  EXPECT_EQ(ok(inject::top_tier(store(), unseen)), 3);
}

TEST_F(InjectParts, ProfileIsServedOnlyWhenRecentShortAndOnServableEvidence) {
  const NodeId clear = node("repo", "vesk");
  const NodeId hidden = node("repo", "vault");
  const NodeId unseen = node("topic", "unseen");
  sightings(clear, 1, kNow, {.bundle_id = "com.editor"});
  sightings(hidden, 1, kNow - kDay, {.bundle_id = "com.editor"});
  sightings(hidden, 64, kNow, {.bundle_id = "com.vault"});
  const auto rules = blocking_app("com.vault");
  const auto served = [&](std::int64_t now_ms) { return ok(inject::servable_profile(store(), rules, now_ms)); };

  EXPECT_EQ(served(kNow), std::nullopt);  // no profile yet
  // Exactly 45 days old is still served; a millisecond more is not.
  profile("  Works on vesk.\n\n", {clear, unseen}, kNow);
  EXPECT_EQ(served(kNow + inject::kProfileMaxAgeMs), "Works on vesk.\n");
  EXPECT_EQ(served(kNow + inject::kProfileMaxAgeMs + 1), std::nullopt);

  // 150 tokens with the line feed counted is served, 151 is not.
  profile(std::string(599, 'x'), {clear}, kNow + 1);
  EXPECT_EQ(served(kNow + 1), std::string(599, 'x').append("\n"));
  profile(std::string(600, 'x'), {clear}, kNow + 2);
  EXPECT_EQ(served(kNow + 2), std::nullopt);

  // Resting on a node whose newest 64 sightings are all blocked, it is not shown at all.
  profile("Works on the vault.", {clear, hidden}, kNow + 3);
  EXPECT_EQ(served(kNow + 3), std::nullopt);
  EXPECT_EQ(ok(inject::servable_profile(store(), vesk_store::blocklist::Blocklist(), kNow + 3)),
            "Works on the vault.\n");
}

}  // namespace
}  // namespace vesk_graph::testing
