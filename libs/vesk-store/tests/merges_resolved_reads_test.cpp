// A merge moves nothing: the statistics and relations of the survivor gather the loser's evidence.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "relations_fixture.h"
#include "vesk_store/merges/merge_outcome.h"
#include "vesk_store/relations/related_edge.h"
#include "vesk_store/relations/relation_evidence.h"

namespace vesk_store::testing {
namespace {

using knowledge::MergeOutcome;
using MergesResolvedOnRead = RelationsStore;

// The loser has two sightings (1'000 and 9'000) and the survivor has one (5'000). After the merge,
// the survivor's node_stats show 3 observations and a first_seen_ms of 1'000 taken from the loser,
// and the loser has no stats row.
TEST_F(MergesResolvedOnRead, TheSurvivorGathersTheLosersStatisticsAndRelations) {
  NodeId loser = node("topic", "authn");
  NodeId survivor = node("topic", "authentication");
  NodeId person = node("person", "ana");
  NodeId file = node("file", "login.rs");
  FrameId f1 = frame(1'000);
  FrameId f2 = frame(9'000);
  sight_node(loser, f1, 1'000);
  sight_node(loser, f2, 9'000);
  sight_node(survivor, f2, 5'000);
  const std::int64_t owns = edge(person, loser, "owns");
  const std::int64_t mentions = edge(survivor, file, "mentions");
  sight_edge(owns, f1, 1'000);

  // The pair's second member is the number of relations. Before the merge the survivor has only
  // the mentions edge.
  auto before = store().neighbourhood(survivor);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->second, 1u);

  ASSERT_TRUE(store().propose_merge(loser, survivor, "embedding", 0.97, kNow));
  auto merged = store().accept_merge(scalar("SELECT id FROM merge_candidates"), survivor, kNow);
  ASSERT_TRUE(merged);
  // Merged names the survivor first and then the loser.
  ASSERT_EQ(*merged, (MergeOutcome::Merged{survivor, loser}));

  EXPECT_EQ(scalar("SELECT observations FROM node_stats WHERE node_id = " + std::to_string(survivor.value)), 3);
  EXPECT_EQ(scalar("SELECT first_seen_ms FROM node_stats WHERE node_id = " + std::to_string(survivor.value)), 1'000);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_stats WHERE node_id = " + std::to_string(loser.value)), 0);

  auto after = store().neighbourhood(survivor);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->second, 2u);
  ASSERT_EQ(after->first.size(), 2u);
  // owns has a sighting and mentions has none, so owns sorts ahead of it.
  EXPECT_EQ(after->first[0].edge_id, owns);  // the one with evidence first
  EXPECT_EQ(after->first[0].other_id, person);
  // outgoing is false because the edge runs from the person towards the loser, which the survivor
  // now stands for.
  EXPECT_FALSE(after->first[0].outgoing);
  EXPECT_EQ(after->first[1].edge_id, mentions);

  // From the person's side the relation now leads to the survivor, with all of its evidence.
  auto from_person = store().relations_for(person);
  ASSERT_TRUE(from_person);
  ASSERT_EQ(from_person->size(), 1u);
  EXPECT_EQ((*from_person)[0].other_id, survivor);
  EXPECT_EQ((*from_person)[0].other_label, "authentication");
  // 3 is the loser's two sightings plus the survivor's one.
  EXPECT_EQ((*from_person)[0].other_sources, 3);

  auto evidence = store().relation_evidence(owns);
  ASSERT_TRUE(evidence && *evidence);
  EXPECT_EQ((*evidence)->dst_id, survivor);
  // Only f1 appears: the one frame in which owns was sighted.
  EXPECT_EQ((*evidence)->frames, (std::vector<FrameId>{f1}));
}

}  // namespace
}  // namespace vesk_store::testing
