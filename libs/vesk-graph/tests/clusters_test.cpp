// Co-occurrence clusters over small graphs: which nodes are joined, what a cluster counts, the
// order of the clusters, and long sessions.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/cluster/co_occurrence.h"

namespace vesk_graph::testing {
namespace {

using cluster::Cluster;
using session::Session;

class CoOccurrence : public GraphStore {
 protected:
  // A session of `count` new frames, one a second from `start_ms`.
  Session session_of(int count, std::int64_t start_ms) {
    Session s;
    for (int i = 0; i < count; ++i) s.frame_ids.push_back(frame(start_ms + i * 1000));
    s.started_at_ms = start_ms;
    s.ended_at_ms = start_ms + (count - 1) * 1000;
    return s;
  }
  void seen(NodeId node, const Session& s, std::size_t frame_index = 0) {
    sight(node, s.frame_ids.at(frame_index), s.started_at_ms);
  }
  std::vector<Cluster> clusters(const std::vector<Session>& sessions, std::uint64_t min_sessions = 2) {
    return ok(cluster::co_occurrence(store(), sessions, min_sessions));
  }
};

TEST_F(CoOccurrence, NothingToClusterGivesNothing) {
  EXPECT_TRUE(clusters({}).empty());
  // Sessions whose frames hold no node sightings, and a session without frames.
  const std::vector<Session> sessions{session_of(2, kNow), Session{}};
  EXPECT_TRUE(clusters(sessions).empty());
  // A sighting anchored to an agent message has no frame and never counts.
  const NodeId a = node("file", "a.rs");
  const NodeId b = node("file", "b.rs");
  sight_message(a, message("claude-code", "/w", kNow), kNow);
  sight_message(b, message("claude-code", "/w", kNow), kNow);
  EXPECT_TRUE(clusters(sessions, 0).empty());
}

TEST_F(CoOccurrence, TwoSharedSessionsJoinAndOneDoesNot) {
  const NodeId a = node("file", "a.rs");
  const NodeId b = node("file", "b.rs");
  const NodeId c = node("file", "c.rs");
  const NodeId d = node("file", "d.rs");
  const std::vector<Session> s{session_of(2, kNow), session_of(2, kNow + 10'000), session_of(2, kNow + 20'000)};
  // a and b in two sessions, on different frames of the second; c and d together only once.
  seen(a, s[0]);
  seen(b, s[0]);
  seen(a, s[1], 0);
  seen(b, s[1], 1);
  seen(c, s[2]);
  seen(d, s[2]);
  const auto got = clusters(s);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].node_ids, (std::vector<NodeId>{a, b}));
  EXPECT_EQ(got[0].session_count, 2U);
  EXPECT_EQ(got[0].frame_ids, (std::vector<FrameId>{s[0].frame_ids[0], s[1].frame_ids[0], s[1].frame_ids[1]}));
}

TEST_F(CoOccurrence, JoinsAreTransitiveAndACountsEverySessionOfItsMembers) {
  const NodeId a = node("file", "a.rs");
  const NodeId b = node("file", "b.rs");
  const NodeId c = node("file", "c.rs");
  std::vector<Session> s;
  for (int i = 0; i < 5; ++i) s.push_back(session_of(2, kNow + i * 10'000));
  // a-b share sessions 0 and 1, b-c share 2 and 3, a and c never meet; c is alone in session 4.
  for (int i : {0, 1}) seen(a, s[i]), seen(b, s[i]);
  for (int i : {2, 3}) seen(b, s[i]), seen(c, s[i]);
  seen(c, s[4], 1);
  const auto got = clusters(s);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].node_ids, (std::vector<NodeId>{a, b, c}));
  EXPECT_EQ(got[0].session_count, 5U);
  EXPECT_EQ(got[0].frame_ids.size(), 5U);
  EXPECT_EQ(got[0].frame_ids.back(), s[4].frame_ids[1]);
}

TEST_F(CoOccurrence, ZeroSessionsJoinsEveryNodeSeen) {
  const NodeId a = node("file", "a.rs");
  const NodeId b = node("file", "b.rs");
  const NodeId c = node("file", "c.rs");
  const std::vector<Session> s{session_of(1, kNow), session_of(1, kNow + 10'000)};
  seen(a, s[0]);
  seen(b, s[1]);
  seen(c, s[1]);
  const auto got = clusters(s, 0);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].node_ids, (std::vector<NodeId>{a, b, c}));
  EXPECT_EQ(got[0].session_count, 2U);
  // With one session needed, a and b never met.
  const auto one = clusters(s, 1);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].node_ids, (std::vector<NodeId>{b, c}));
}

TEST_F(CoOccurrence, ClustersComeMostSessionsFirstThenByTheirNodes) {
  std::vector<NodeId> n;
  for (int i = 0; i < 6; ++i) n.push_back(node("topic", "t" + std::to_string(i)));
  std::vector<Session> s;
  for (int i = 0; i < 7; ++i) s.push_back(session_of(1, kNow + i * 10'000));
  // {n4, n5} in three sessions; {n0, n3} and {n1, n2} in two each.
  for (int i : {0, 1, 2}) seen(n[4], s[i]), seen(n[5], s[i]);
  for (int i : {3, 4}) seen(n[1], s[i]), seen(n[2], s[i]);
  for (int i : {5, 6}) seen(n[0], s[i]), seen(n[3], s[i]);
  const auto got = clusters(s);
  ASSERT_EQ(got.size(), 3U);
  EXPECT_EQ(got[0].node_ids, (std::vector<NodeId>{n[4], n[5]}));
  EXPECT_EQ(got[1].node_ids, (std::vector<NodeId>{n[0], n[3]}));
  EXPECT_EQ(got[2].node_ids, (std::vector<NodeId>{n[1], n[2]}));
}

TEST_F(CoOccurrence, ALongSessionStaysWithinTheStatementLengthLimit) {
  const NodeId a = node("file", "a.rs");
  const NodeId b = node("file", "b.rs");
  std::vector<Session> s{session_of(600, kNow), session_of(600, kNow + 2'000'000)};
  for (auto& one : s) seen(a, one, 0), seen(b, one, 599);
  // 1,200 frame ids written into a statement would pass this limit several times over.
  sqlite3_limit(vesk_store::testing::connection_of(store()).handle(), SQLITE_LIMIT_SQL_LENGTH, 1000);
  const auto got = clusters(s);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].node_ids, (std::vector<NodeId>{a, b}));
  EXPECT_EQ(got[0].frame_ids.size(), 4U);
}

}  // namespace
}  // namespace vesk_graph::testing
