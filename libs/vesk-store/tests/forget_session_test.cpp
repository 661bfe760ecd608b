// Forget by session: the whole conversation goes, its positions stay tombstoned and its identity
// is refused from then on.

#include <gtest/gtest.h>

#include <algorithm>

#include "forget_fixture.h"
#include "vesk_store/forget/counts.h"
#include "vesk_types/sighting.h"

namespace vesk_store::testing {
namespace {

using forget::ForgetSessionCounts;

// Uses the Forget fixture unchanged.
class ForgetSessionTest : public ForgetStore {};

TEST_F(ForgetSessionTest, ForgetsTheConversationForGood) {
  const NodeId only_here = node("only-here"), also_on_screen = node("also-on-screen"), far = node("far");
  const std::int64_t m0 = message("conv"), m1 = message("conv");
  (void)message("conv");
  sight(only_here, SightingAnchor::session_message(m0));
  sight(also_on_screen, SightingAnchor::session_message(m1));
  sight(also_on_screen, SightingAnchor::frame(frame()));
  // far is seen only on a frame, so this session's Forget neither counts nor deletes it.
  sight(far, SightingAnchor::frame(frame()));
  // An edge between two surviving nodes, seen only in this conversation.
  sight_edge(edge(also_on_screen, far), SightingAnchor::session_message(m1));
  const std::int64_t id = session_id("conv");

  auto done = store().forget_session(id, kForgetNow);
  ASSERT_TRUE(done) << done.error().message();
  ForgetSessionCounts c = *done;
  // Sorting first means the order in which the Forget reports touched nodes does not matter.
  std::sort(c.touched_nodes.begin(), c.touched_nodes.end());
  // Traced: messages m0, m1 and the third; sightings are only-here on m0 plus also-on-screen and
  // the edge on m1, making 3; only-here is deleted; also-on-screen keeps its frame sighting.
  EXPECT_EQ(c, (ForgetSessionCounts{.touched_nodes = {only_here, also_on_screen},
                                    .messages = 3,
                                    .sightings = 3,
                                    .nodes_deleted = 1,
                                    .nodes_kept = 1}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM agent_sessions"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_messages"), 0);
  // The edge goes because its only sighting was on m1.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM nodes"), 2);
  EXPECT_EQ(scalar(fmt::format("SELECT COUNT(*) FROM session_message_tombstones WHERE session_id = {}", id)), 3);

  // Reading the transcript again brings nothing back.
  auto again = store().upsert_agent_session("claude-code", "conv", "/t/conv.jsonl", std::nullopt, 0, 0);
  ASSERT_TRUE(again) << again.error().message();
  // The call succeeds but yields no session: the forgotten external id is refused.
  EXPECT_FALSE(*again);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM forgotten_sessions WHERE external_id = 'conv'"), 1);
}

TEST_F(ForgetSessionTest, AnUnknownSessionFailsAndChangesNothing) {
  (void)message("kept");
  // No session has this id, so the Forget fails.
  auto done = store().forget_session(987654, kForgetNow);
  EXPECT_FALSE(done);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_messages"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_message_tombstones"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM forgotten_sessions"), 0);
  // The connection is usable afterwards: nothing was left open.
  auto ok = store().forget_session(session_id("kept"), kForgetNow);
  ASSERT_TRUE(ok) << ok.error().message();
  // The kept session holds its single message.
  EXPECT_EQ(ok->messages, 1u);
}

}  // namespace
}  // namespace vesk_store::testing
