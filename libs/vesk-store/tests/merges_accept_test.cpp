// Accepting a merge: the loser retires into the survivor; refusals come back in check order and
// change nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "relations_fixture.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/merges/merge_outcome.h"

namespace vesk_store::testing {
namespace {

using knowledge::MergeOutcome;
using MergeAccept = RelationsStore;

TEST_F(MergeAccept, TheLoserRetiresIntoTheSurvivorAndLendsItItsName) {
  // The fourth argument fixes the node id, so the SQL checks below can name nodes 4 and 9
  // directly.
  NodeId four = node("file", "auht.rs", "Auht.rs", 4);
  NodeId nine = node("file", "auth.rs", std::nullopt, 9);
  FrameId f = frame(1'000);
  sight_node(four, f);
  ASSERT_TRUE(store().propose_merge(four, nine, "alias", 0.8, 100));
  // Only one proposal exists, so this reads its id.
  const std::int64_t p = scalar("SELECT id FROM merge_candidates");

  auto outcome = store().accept_merge(p, nine, 5'000);
  ASSERT_TRUE(outcome) << outcome.error().message();
  // Merged names the survivor first, then the loser.
  EXPECT_EQ(*outcome, (MergeOutcome::Merged{nine, four}));
  EXPECT_EQ(scalar("SELECT retired_into_id FROM nodes WHERE id = 4"), 9);
  EXPECT_EQ(scalar("SELECT retired_at_ms FROM nodes WHERE id = 4"), 5'000);
  // The survivor gains the loser's third-argument name as an alias of kind 'embedding', with no
  // source frame and the acceptance time.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_aliases WHERE node_id = 9 AND alias = 'Auht.rs' "
                   "AND alias_kind = 'embedding' AND source_frame_id IS NULL AND created_at_ms = 5000"),
            1);
  EXPECT_EQ(text("SELECT state FROM merge_candidates"), "accepted");
  EXPECT_EQ(scalar("SELECT decided_at_ms FROM merge_candidates"), 5'000);
  // Nothing moved: the sighting still names the loser.
  EXPECT_EQ(scalar("SELECT node_id FROM sightings"), 4);
  // The survivor itself stays live and unretired.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes WHERE id = 9 AND retired_at_ms IS NULL"), 1);
}

TEST_F(MergeAccept, AnAliasTheSurvivorHasAlreadyIsKept) {
  NodeId a = node("person", "ana");
  NodeId b = node("person", "ana nunes");
  ASSERT_TRUE(store().add_alias(b, "ana", knowledge::AliasKind::user, std::nullopt, 10));
  ASSERT_TRUE(store().propose_merge(a, b, "alias", 0.8, 100));
  auto outcome = store().accept_merge(scalar("SELECT id FROM merge_candidates"), b, 5'000);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->is<MergeOutcome::Merged>());
  // The survivor's existing user alias keeps its kind and time instead of being rewritten by the
  // merge.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_aliases WHERE node_id = " + std::to_string(b.value) +
                   " AND alias = 'ana' AND alias_kind = 'user' AND created_at_ms = 10"),
            1);
}

// Refusals in the order the checks run: a decided proposal is NotOpen whatever the node to keep.
TEST_F(MergeAccept, RefusalsComeInCheckOrderAndWriteNothing) {
  NodeId four = node("file", "a4", std::nullopt, 4);
  NodeId seven = node("file", "a7", std::nullopt, 7);
  NodeId nine = node("file", "a9", std::nullopt, 9);
  NodeId twelve = node("file", "a12", std::nullopt, 12);
  ASSERT_TRUE(store().propose_merge(four, nine, "alias", 0.8, 100));
  ASSERT_TRUE(store().propose_merge(four, twelve, "alias", 0.8, 100));
  ASSERT_TRUE(store().propose_merge(seven, twelve, "embedding", 0.8, 100));
  // Proposals are found by their node pair, since propose_merge hands back no id used here.
  const std::int64_t p49 = scalar("SELECT id FROM merge_candidates WHERE node_a_id = 4 AND node_b_id = 9");
  const std::int64_t p412 = scalar("SELECT id FROM merge_candidates WHERE node_a_id = 4 AND node_b_id = 12");
  const std::int64_t p712 = scalar("SELECT id FROM merge_candidates WHERE node_a_id = 7");

  // Keeping a node outside the pair of an open proposal.
  auto outside = store().accept_merge(p712, four, 1'000);
  ASSERT_TRUE(outside);
  // A keep outside the pair is refused as an outcome value, not as an error.
  EXPECT_EQ(*outside, MergeOutcome::KeepNotInPair{});

  auto merged = store().accept_merge(p49, nine, 2'000);
  ASSERT_TRUE(merged);
  ASSERT_EQ(*merged, (MergeOutcome::Merged{nine, four}));
  // A snapshot of every node's retirement, every proposal's state and time and every alias,
  // compared after the refusals to show that none wrote anything.
  const std::string before = *text(
      "SELECT group_concat(x, ';') FROM (SELECT id || ',' || IFNULL(retired_into_id, '-') || ',' || "
      "IFNULL(retired_at_ms, '-') AS x FROM nodes UNION ALL SELECT id || state || IFNULL(decided_at_ms, '-') "
      "FROM merge_candidates UNION ALL SELECT node_id || alias FROM node_aliases)");

  const struct {
    std::int64_t proposal;
    NodeId keep;
    MergeOutcome expected;
  } cases[] = {
      {p49, nine, MergeOutcome::NotOpen{}},          // decided already
      {p49, seven, MergeOutcome::NotOpen{}},         // decided comes before the pair check
      {99'999, nine, MergeOutcome::NotOpen{}},       // never existed
      {p412, twelve, MergeOutcome::AlreadyRetired{}},  // four is merged away
      {p412, seven, MergeOutcome::AlreadyRetired{}},   // retirement comes before the pair check
  };
  for (const auto& c : cases) {
    auto outcome = store().accept_merge(c.proposal, c.keep, 3'000);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(*outcome, c.expected) << "proposal " << c.proposal << " keeping " << c.keep;
    // After each refusal no transaction is left open.
    EXPECT_TRUE(db().autocommit());
  }
  EXPECT_EQ(*text("SELECT group_concat(x, ';') FROM (SELECT id || ',' || IFNULL(retired_into_id, '-') || ',' || "
                  "IFNULL(retired_at_ms, '-') AS x FROM nodes UNION ALL SELECT id || state || "
                  "IFNULL(decided_at_ms, '-') FROM merge_candidates UNION ALL SELECT node_id || alias FROM "
                  "node_aliases)"),
            before);
  // The proposal naming the loser is still proposed, just no longer listed.
  EXPECT_EQ(text("SELECT state FROM merge_candidates WHERE id = " + std::to_string(p412)), "proposed");
}

// Merging back the other way would make a cycle whose evidence is counted nowhere.
TEST_F(MergeAccept, ASecondProposalCannotMergeTheSurvivorBackIntoTheLoser) {
  NodeId a = node("topic", "auth");
  NodeId b = node("topic", "authn");
  ASSERT_TRUE(store().propose_merge(a, b, "alias", 0.8, 100));
  ASSERT_TRUE(store().propose_merge(a, b, "embedding", 0.9, 100));
  const std::int64_t by_alias = scalar("SELECT id FROM merge_candidates WHERE method = 'alias'");
  const std::int64_t by_embedding = scalar("SELECT id FROM merge_candidates WHERE method = 'embedding'");
  // Accepting by alias keeps b, so a retires into b.
  ASSERT_EQ(store().accept_merge(by_alias, b, 1'000).value(), (MergeOutcome::Merged{b, a}));
  auto back = store().accept_merge(by_embedding, a, 2'000);
  ASSERT_TRUE(back);
  // The embedding proposal is still open but names the retired a, so it is refused before its keep
  // could send b into a.
  EXPECT_EQ(*back, MergeOutcome::AlreadyRetired{});
  // Only b stays live.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes WHERE retired_at_ms IS NULL"), 1);
}

}  // namespace
}  // namespace vesk_store::testing
