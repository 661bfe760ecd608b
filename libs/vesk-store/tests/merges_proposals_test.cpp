// Merge proposals: recording them, listing the open ones, rejecting them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "relations_fixture.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/merges/proposal.h"

namespace vesk_store::testing {
namespace {

using MergeProposals = RelationsStore;

// Proposes nine before four, yet the row holds node_a_id 4 and node_b_id 9, so the order of the
// two arguments never decides which node is a. Pair and method together name one row.
TEST_F(MergeProposals, APairIsStoredLowerIdFirstOncePerMethod) {
  NodeId four = node("file", "auth.rs", std::nullopt, 4);
  NodeId nine = node("file", "auht.rs", std::nullopt, 9);
  ASSERT_TRUE(store().propose_merge(nine, four, "alias", 0.8, 100));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM merge_candidates WHERE node_a_id = 4 AND node_b_id = 9 AND method = 'alias' "
                   "AND score = 0.8 AND state = 'proposed' AND created_at_ms = 100"),
            1);
  // The same pair and method again, reversed: still one row, whose score becomes 0.95 while
  // created_at_ms keeps the first proposal's 100 rather than taking 200.
  ASSERT_TRUE(store().propose_merge(four, nine, "alias", 0.95, 200));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM merge_candidates"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM merge_candidates WHERE score = 0.95 AND created_at_ms = 100"), 1);
  // A second method for the same two nodes is a separate proposal, so the table now has two rows.
  ASSERT_TRUE(store().propose_merge(four, nine, "embedding", 0.91, 300));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM merge_candidates"), 2);

  // The same node twice writes nothing; an unknown method is refused by the table.
  ASSERT_TRUE(store().propose_merge(four, four, "alias", 1.0, 400));
  // Proposing a node against itself reports success but writes no row, so the count stays at 2.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM merge_candidates"), 2);
  // "hunch" is not a method the table accepts, so the insert fails and the store returns an
  // error::Sqlite instead of success.
  auto bad = store().propose_merge(four, nine, "hunch", 0.5, 400);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is<error::Sqlite>());
}

// Counts writes with db().total_changes(). Re-proposing with the same score 1.0 costs no change
// even though the timestamp moves from 100 to 200. A new score of 0.5 costs exactly one change.
TEST_F(MergeProposals, ProposingAPairAgainWithTheSameScoreWritesNothing) {
  NodeId a = node("person", "ana");
  NodeId b = node("person", "anna");
  ASSERT_TRUE(store().propose_merge(a, b, "alias", 1.0, 100));
  const std::int64_t before = db().total_changes();
  ASSERT_TRUE(store().propose_merge(b, a, "alias", 1.0, 200));
  EXPECT_EQ(db().total_changes(), before);
  ASSERT_TRUE(store().propose_merge(b, a, "alias", 0.5, 200));
  EXPECT_EQ(db().total_changes(), before + 1);
}

// A rejection survives a later proposal of the same pair: the score is updated to 0.9, but state
// stays 'rejected' and decided_at_ms stays 150. open_proposals then finds nothing to list.
TEST_F(MergeProposals, ProposingARejectedPairAgainKeepsItRejected) {
  NodeId a = node("person", "ana");
  NodeId b = node("person", "anna");
  ASSERT_TRUE(store().propose_merge(a, b, "alias", 0.8, 100));
  const std::int64_t id = scalar("SELECT id FROM merge_candidates");
  // The result holds a bool inside the success value, so both the call and the decision are
  // checked.
  auto rejected = store().reject_merge(id, 150);
  ASSERT_TRUE(rejected && *rejected);
  ASSERT_TRUE(store().propose_merge(b, a, "alias", 0.9, 200));
  EXPECT_EQ(text("SELECT state FROM merge_candidates"), "rejected");
  EXPECT_EQ(scalar("SELECT decided_at_ms FROM merge_candidates"), 150);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM merge_candidates WHERE score = 0.9"), 1);
  auto open = store().open_proposals(10);
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->empty());
}

// reject_merge answers true only when it decides a proposal that is still open. Rejecting ab again
// at 600 gives false and keeps decided_at_ms at 500. An accepted proposal and an id with no row
// both give false rather than an error.
TEST_F(MergeProposals, RejectingDecidesAnOpenProposalOnce) {
  NodeId a = node("person", "ana");
  NodeId b = node("person", "anna");
  NodeId c = node("person", "ann");
  ASSERT_TRUE(store().propose_merge(a, b, "alias", 0.8, 100));
  ASSERT_TRUE(store().propose_merge(a, c, "alias", 0.8, 100));
  // Both proposals share node a, so node_b_id tells the two rows apart.
  const std::int64_t ab = scalar("SELECT id FROM merge_candidates WHERE node_b_id = " + std::to_string(b.value));
  const std::int64_t ac = scalar("SELECT id FROM merge_candidates WHERE node_b_id = " + std::to_string(c.value));

  EXPECT_EQ(store().reject_merge(ab, 500), true);
  EXPECT_EQ(scalar("SELECT decided_at_ms FROM merge_candidates WHERE id = " + std::to_string(ab)), 500);
  EXPECT_EQ(store().reject_merge(ab, 600), false);
  EXPECT_EQ(scalar("SELECT decided_at_ms FROM merge_candidates WHERE id = " + std::to_string(ab)), 500);

  // An accepted proposal is not open either, and a missing one changes nothing.
  auto merged = store().accept_merge(ac, a, 700);
  // Accepting ac with a as the survivor moves its state to 'accepted', which makes it no longer
  // open.
  ASSERT_TRUE(merged);
  EXPECT_EQ(store().reject_merge(ac, 800), false);
  EXPECT_EQ(text("SELECT state FROM merge_candidates WHERE id = " + std::to_string(ac)), "accepted");
  // No row has id 99'999, so this is a plain false, not an error.
  EXPECT_EQ(store().reject_merge(99'999, 800), false);
}

// Lists open proposals in ascending id, up to the given limit. A proposal whose node has been
// retired into another node drops out of the list but keeps its stored state.
TEST_F(MergeProposals, TheInboxListsOpenProposalsBetweenLiveNodesOldestFirst) {
  // 25 open proposals, then one whose node b was merged elsewhere.
  for (int i = 0; i < 25; ++i) {
    NodeId a = node("file", "f" + std::to_string(i) + ".rs");
    NodeId b = node("file", "f" + std::to_string(i) + ".rs.bak");
    // Every proposal has created_at_ms kNow, so the order seen below comes from the ids alone.
    ASSERT_TRUE(store().propose_merge(a, b, "alias", 0.5, kNow));
  }
  // After the shift the ids run from 101 to 125, so an expected id cannot match a node id by
  // chance.
  exec("UPDATE merge_candidates SET id = id + 100");  // ids need not follow node ids

  auto open = store().open_proposals(20);
  ASSERT_TRUE(open) << open.error().message();
  // The limit cuts 25 open proposals down to 20.
  ASSERT_EQ(open->size(), 20u);
  // Position i holds id 101 + i: index 0 is 101 and index 19 is 120.
  for (std::size_t i = 0; i < open->size(); ++i) EXPECT_EQ((*open)[i].id, 101 + static_cast<std::int64_t>(i));

  NodeId first_b = (*open)[0].b_id;
  NodeId elsewhere = node("file", "elsewhere.rs");
  // Retiring proposal 101's node b into elsewhere hides that proposal from the list.
  retire(first_b, elsewhere);
  auto after = store().open_proposals(100);
  ASSERT_TRUE(after);
  // 25 minus the hidden proposal leaves 24, and the limit of 100 is large enough for all of them.
  EXPECT_EQ(after->size(), 24u);
  EXPECT_EQ(after->front().id, 102);
  // It stays proposed in the table.
  EXPECT_EQ(text("SELECT state FROM merge_candidates WHERE id = 101"), "proposed");
}

// Each side shows its display label when one is set ("Ana"), otherwise its label ("anna"), and
// counts only its own sightings.
TEST_F(MergeProposals, AProposalShowsLabelsAndTheNodesOwnSightings) {
  NodeId a = node("person", "ana", "Ana");
  NodeId b = node("person", "anna");
  NodeId merged_into_a = node("person", "ana n");
  FrameId f = frame(1'000);
  sight_node(a, f);
  sight_node(b, f);
  // A second sighting of b in the same frame f still counts, which gives b_sources 2.
  sight_node(b, f);
  sight_node(merged_into_a, f);
  // merged_into_a is retired into a, yet its sighting is not added to a: a_sources stays 1.
  retire(merged_into_a, a);
  // b is passed first, but a was created earlier and has the lower id, so a comes out as a_id.
  ASSERT_TRUE(store().propose_merge(b, a, "embedding", 0.93, kNow));

  auto open = store().open_proposals(5);
  ASSERT_TRUE(open);
  ASSERT_EQ(open->size(), 1u);
  // The id is copied from the result because the test does not fix its value.
  EXPECT_EQ((*open)[0], (knowledge::Proposal{.id = (*open)[0].id,
                                             .node_type = "person",
                                             .a_id = a,
                                             .a_label = "Ana",
                                             .a_sources = 1,
                                             .b_id = b,
                                             .b_label = "anna",
                                             .b_sources = 2,
                                             .method = "embedding"}));
}

}  // namespace
}  // namespace vesk_store::testing
