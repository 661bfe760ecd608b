// Forget by entity: previews that the Forget then matches, the cascade over frames and messages,
// merged kin, tombstones, and what survives.

#include <gtest/gtest.h>

#include <filesystem>

#include "forget_fixture.h"
#include "vesk_store/forget/counts.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_types/sighting.h"

namespace vesk_store::testing {
namespace {

using forget::ForgetEntityCounts;

// Adds one helper that checks a Forget's counts against the preview taken just before it on the
// same node.
class ForgetEntityTest : public ForgetStore {
 protected:
  // Preview, Forget, and the Forget's counts must be the preview's.
  ForgetEntityCounts forget_checked(NodeId node) {
    // The preview runs first because after the Forget the node's frames and messages are gone, so
    // a later preview would count nothing.
    auto preview = store().forget_entity_preview(node);
    EXPECT_TRUE(preview) << preview.error().message();
    auto done = store().forget_entity(node, kForgetNow);
    EXPECT_TRUE(done) << done.error().message();
    // On either failure the helper returns zero counts rather than dereferencing an error; the
    // failed expectation already marks the test.
    if (!preview || !done) return {};
    EXPECT_EQ(*done, *preview);
    return *done;
  }
};

TEST_F(ForgetEntityTest, ForgetsFramesAndMessagesOfTheNodeAndItsMergedKin) {
  const NodeId a = node("a"), b = node("b"), kept = node("kept"), only_on_f2 = node("only-on-f2");
  // b is merged into a, so forgetting a also reaches b's frame f3 and b's message m2.
  retire(b, a);
  // Only f1 (100 bytes) and f2 (50 bytes) get image files; f3 and f4 have none.
  const FrameId f1 = frame({}, 100), f2 = frame({}, 50), f3 = frame(), f4 = frame();
  line(f1, "shared line");
  line(f1, "only on f1");
  line(f2, "only on f2");
  line(f4, "shared line");
  sight(a, SightingAnchor::frame(f1));
  sight(kept, SightingAnchor::frame(f1));
  sight(a, SightingAnchor::frame(f2));
  sight(only_on_f2, SightingAnchor::frame(f2));
  sight_edge(edge(a, kept), SightingAnchor::frame(f2));
  sight(b, SightingAnchor::frame(f3));
  sight(kept, SightingAnchor::frame(f4));
  const std::int64_t m1 = message("s1");
  const std::int64_t m2 = message("s1");
  sight(a, SightingAnchor::session_message(m1));
  sight(b, SightingAnchor::session_message(m2));
  ASSERT_TRUE(store().add_alias(kept, "kept-user", knowledge::AliasKind::user, f1, kForgetNow));
  ASSERT_TRUE(store().add_alias(kept, "kept-observed", knowledge::AliasKind::observed, f1, kForgetNow));
  const fs::path f1_image = image_of(f1);
  ASSERT_TRUE(fs::exists(f1_image));

  const ForgetEntityCounts c = forget_checked(a);
  // Traced: frames f1, f2 and f3; messages m1 and m2; lines are two on f1 plus one on f2;
  // sightings are 2 on f1, 3 on f2 (the edge's included), 1 on f3 and 1 each on m1 and m2, making
  // 8; a, b and only-on-f2 are deleted; kept stays but loses its f1 sighting; 100 + 50 bytes are
  // freed.
  EXPECT_EQ(c, (ForgetEntityCounts{.frames = 3,
                                   .messages = 2,
                                   .text_lines = 3,
                                   .sightings = 8,
                                   .nodes_deleted = 3,
                                   .nodes_kept = 1,
                                   .kept_sightings_lost = 1,
                                   .bytes_freed = 150}));

  // Only f4 survives, and kept is the only node left because its f4 sighting remains.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM frames"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_messages"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_message_tombstones"), 2);
  // The line another frame still shows stays; the others go.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM text_blob"), 1);
  // The user alias survives with its source frame cleared, since f1 is gone.
  EXPECT_EQ(scalar("SELECT alias_kind = 'user' AND source_frame_id IS NULL FROM node_aliases"), 1);
  // The fixture added 150 to the counter, and the Forget takes all 150 back off.
  EXPECT_EQ(pixel_counter(), 0);
  EXPECT_FALSE(fs::exists(f1_image));

  // The tombstones hold the resume position: the forgotten messages are not read again.
  auto resumed = store().upsert_agent_session("claude-code", "s1", "/t/s1.jsonl", std::nullopt, 0, 0);
  ASSERT_TRUE(resumed && *resumed);
  // m1 and m2 held positions 0 and 1 of session s1, so resuming starts at 2 even though both rows
  // are deleted.
  EXPECT_EQ((*resumed)->next_seq, 2);

  // The kept node's remaining evidence is untouched, and a second Forget finds nothing left.
  EXPECT_EQ(forget_checked(a), ForgetEntityCounts{});
}

TEST_F(ForgetEntityTest, ANodeWithoutSightingsGivesZerosAndStays) {
  const NodeId lonely = node("lonely");
  // A node with no evidence is neither counted nor deleted.
  EXPECT_EQ(forget_checked(lonely), ForgetEntityCounts{});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes"), 1);
}

TEST_F(ForgetEntityTest, MessagesOnlyAndTheEdgesSeenOnlyThere) {
  const NodeId a = node("a"), other = node("other"), third = node("third");
  const std::int64_t m1 = message("s"), m2 = message("s"), m3 = message("s");
  sight(a, SightingAnchor::session_message(m1));
  sight(a, SightingAnchor::session_message(m2));
  sight(other, SightingAnchor::session_message(m2));
  sight(other, SightingAnchor::session_message(m3));
  sight(third, SightingAnchor::session_message(m3));
  // Both ends stay; the edge was seen only on a forgotten message.
  sight_edge(edge(other, third), SightingAnchor::session_message(m2));

  const ForgetEntityCounts c = forget_checked(a);
  // Traced: messages m1 and m2; sightings are a on m1 and m2, other on m2, and the edge on m2,
  // making 4; a is deleted; other is kept after losing its m2 sighting; third, seen only on m3, is
  // not touched.
  EXPECT_EQ(c, (ForgetEntityCounts{.frames = 0,
                                   .messages = 2,
                                   .text_lines = 0,
                                   .sightings = 4,
                                   .nodes_deleted = 1,
                                   .nodes_kept = 1,
                                   .kept_sightings_lost = 1,
                                   .bytes_freed = 0}));
  // m1 and m2 were positions 0 and 1 of session s.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_message_tombstones WHERE seq IN (0, 1)"), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_messages"), 1);
  // The edge goes although both its ends survive, because its only sighting was on m2.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes"), 2);
}

TEST_F(ForgetEntityTest, EdgeSightingsLostToAnEarlierNodeDeletionAreStillCounted) {
  // x goes with f1; its edge, seen on f2, goes with it before f2's turn comes.
  const NodeId a = node("a"), x = node("x"), kept = node("kept");
  const FrameId f1 = frame(), f2 = frame();
  sight(a, SightingAnchor::frame(f1));
  sight(x, SightingAnchor::frame(f1));
  sight(a, SightingAnchor::frame(f2));
  sight_edge(edge(x, kept), SightingAnchor::frame(f2));
  sight(kept, SightingAnchor::frame(frame()));
  const ForgetEntityCounts c = forget_checked(a);
  // a and x on f1, then a and the edge on f2: the edge's sighting still counts although x's
  // deletion removes the edge first.
  EXPECT_EQ(c.sightings, 4u);
  // a and x.
  EXPECT_EQ(c.nodes_deleted, 2u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 1);
}

TEST_F(ForgetEntityTest, AMissingImageFreesNothingButStillLowersTheCounter) {
  const NodeId a = node("a");
  const FrameId f = frame({}, 70);
  sight(a, SightingAnchor::frame(f));
  fs::remove(image_of(f));
  auto done = store().forget_entity(a, kForgetNow);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->frames, 1u);
  // The recorded 70 bytes still come off the counter, but no file was removed, so nothing counts
  // as freed.
  EXPECT_EQ(done->bytes_freed, 0);
  EXPECT_EQ(pixel_counter(), 0);
}

TEST_F(ForgetEntityTest, MessagesOfFollowMerges) {
  const NodeId a = node("a"), b = node("b"), c = node("c");
  // c merges into b and b into a, a chain two merges deep.
  retire(c, b);
  retire(b, a);
  const std::int64_t m1 = message("s"), m2 = message("s");
  sight(c, SightingAnchor::session_message(m2));
  sight(a, SightingAnchor::session_message(m1));
  auto ids = store().messages_of(a);
  ASSERT_TRUE(ids) << ids.error().message();
  // m2 reaches a through c, two merges down; the ids come back as m1 then m2 although c was
  // sighted first.
  EXPECT_EQ(*ids, (std::vector<std::int64_t>{m1, m2}));
  ids = store().messages_of(b);
  ASSERT_TRUE(ids);
  // Merges are followed only toward the retired nodes: b gets c's message but not m1 of its
  // survivor a.
  EXPECT_EQ(*ids, (std::vector<std::int64_t>{m2}));
}

}  // namespace
}  // namespace vesk_store::testing
