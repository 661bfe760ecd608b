// Sightings with their deduplication, statistics gathered over merges, half-lives, the nodes on
// frames and the provenance of nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "knowledge_fixture.h"
#include "vesk_store/knowledge/sightings.h"
#include "vesk_types/dedup_key.h"
#include "vesk_types/sighting.h"
#include "vesk_types/source_kind.h"

namespace vesk_store::testing {
namespace {

using knowledge::NodeSourceRow;
using knowledge::NodeStats;
using vesk_types::DedupKey;
using vesk_types::Sighting;
using vesk_types::SightingAnchor;
using vesk_types::SightingId;
using vesk_types::SightingTarget;
using vesk_types::SourceKind;

class Sightings : public KnowledgeStore {
 protected:
  static SightingAnchor on(FrameId f) { return SightingAnchor::frame(f); }
};

TEST_F(Sightings, OneSightingPerTargetAndKey) {
  NodeId n = node("topic", "planning");
  FrameId f1 = frame(100), f2 = frame(200);
  auto first = sight(n, on(f1), 100, "key-a", SourceKind::ocr);
  ASSERT_TRUE(first);
  // The returned id is the rowid of the new sightings row, read before any other insert changes
  // last_insert_rowid.
  EXPECT_EQ(first->value, db().last_insert_rowid());
  // Another frame, source kind, time and confidence under the same key: nothing is written.
  Sighting again{SightingTarget::node(n), on(f2), 200, SourceKind::ax, "other-2", 0.5, DedupKey::from_stored("key-a")};
  // A repeat of target and key is not an error: the call succeeds holding nullopt, so a caller
  // tells a duplicate from a failure by the empty optional.
  auto second = store().record_sighting(again);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(*second, std::nullopt);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings WHERE node_id = " + std::to_string(n.value)), 1);
  // The one row keeps what the first call wrote, frame f1 and kind ocr; the second call's frame,
  // kind, time and confidence are dropped, not merged in.
  EXPECT_EQ(scalar("SELECT frame_id = " + std::to_string(f1.value) +
                   " AND source_kind = 'ocr' AND extractor = 'test-1' AND confidence = 1.0 FROM sightings"),
            1);

  // The same key on an edge is independent, and so is another node.
  NodeId m = node("topic", "roadmap");
  // The edge is made in SQL and its rowid read at once, since an edge target needs an edge id.
  exec("INSERT INTO edges (src_node_id, dst_node_id, relation, created_at_ms) VALUES (" + std::to_string(n.value) +
      ", " + std::to_string(m.value) + ", 'related_to', 0)");
  const std::int64_t edge = db().last_insert_rowid();
  // Anchored on a session message rather than a frame, so the row checked below must carry only a
  // session_message_id.
  Sighting on_edge{SightingTarget::edge(edge), SightingAnchor::session_message(message("codex", "/w")), 300,
                   SourceKind::agent_session, "x-1", 0.9, DedupKey::from_stored("key-a")};
  auto edge_first = store().record_sighting(on_edge);
  ASSERT_TRUE(edge_first) << edge_first.error().message();
  EXPECT_TRUE(edge_first->has_value());
  // Recording the very same edge sighting again gives the empty result.
  EXPECT_EQ(store().record_sighting(on_edge).value(), std::nullopt);
  // Key-a is still written for node m: deduplication is per target, not per key alone.
  EXPECT_TRUE(sight(m, on(f1), 100, "key-a").has_value());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings WHERE edge_id = " + std::to_string(edge) +
                   " AND node_id IS NULL AND frame_id IS NULL AND session_message_id IS NOT NULL"),
            1);

  // A confidence outside 0..1 is the table's refusal.
  Sighting wild{SightingTarget::node(n), on(f1), 100, SourceKind::ocr, "x", 1.5, DedupKey::from_stored("key-b")};
  // The refusal arrives from the insert as an error::Sqlite, not as an empty result.
  auto refused = store().record_sighting(wild);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<error::Sqlite>());
}

TEST_F(Sightings, SupportNodeIsTheLiveNodeOnly) {
  NodeId live = node("topic", "live");
  NodeId merged = node("topic", "merged");
  FrameId f = frame(1);
  auto on_live = sight(live, on(f), 1);
  auto on_merged = sight(merged, on(f), 1);
  retire(merged, live);
  // support_node gives the node of a sighting only while that node is live.
  EXPECT_EQ(store().support_node(*on_live).value(), std::optional(live));
  EXPECT_EQ(store().support_node(*on_merged).value(), std::nullopt);  // no merge is followed
  // An unknown sighting id also succeeds with nullopt rather than failing.
  EXPECT_EQ(store().support_node(SightingId{987654}).value(), std::nullopt);

  exec("INSERT INTO edges (src_node_id, dst_node_id, relation, created_at_ms) VALUES (" + std::to_string(live.value) +
      ", " + std::to_string(merged.value) + ", 'r', 0)");
  Sighting on_edge{
      SightingTarget::edge(db().last_insert_rowid()), on(f), 1, SourceKind::ocr, "x", 1.0, DedupKey::from_stored("e")};
  auto edge_sighting = store().record_sighting(on_edge).value();
  // A sighting on an edge has no node, so it too yields nullopt.
  EXPECT_EQ(store().support_node(*edge_sighting).value(), std::nullopt);
}

TEST_F(Sightings, StatisticsGatherOverMergeChains) {
  NodeId a = node("topic", "a"), b = node("topic", "b"), c = node("topic", "c");
  FrameId f = frame(0);
  // After the retires below this is a chain a into b into c; each node's stats gather itself and
  // every node retired into it, transitively.
  sight(a, on(f), 100, "ka");
  sight(b, on(f), 200, "kb");
  sight(c, on(f), 300, "kc");
  sight(c, on(f), 50, "kd");
  // Two keys that are distinct per node but equal across nodes count once in the kin.
  sight(a, on(f), 400, "shared");
  sight(c, on(f), 400, "shared");
  retire(a, b);
  retire(b, c);

  // The expected 5 and 6 match five distinct keys (ka, kb, kc, kd, shared) over six sightings, and
  // 50 and 400 are the earliest and latest times.
  EXPECT_EQ(store().node_stats(c).value(), std::optional(NodeStats{5, 6, 50, 400}));
  // b gathers only b and a, not the c it retired into: keys kb, ka and shared, times 100 to 400.
  EXPECT_EQ(store().node_stats(b).value(), std::optional(NodeStats{3, 3, 100, 400}));
  EXPECT_EQ(store().node_stats(a).value(), std::optional(NodeStats{2, 2, 100, 400}));

  NodeId quiet = node("topic", "quiet");
  // A node with no sightings gives nullopt, not zeroed stats.
  EXPECT_EQ(store().node_stats(quiet).value(), std::nullopt);

  // Two nodes retired into each other: terminates and counts both; listed by no one.
  NodeId x = node("person", "x"), y = node("person", "y");
  sight(x, on(f), 10, "kx");
  sight(y, on(f), 20, "ky");
  retire(x, y);
  retire(y, x);
  EXPECT_EQ(store().node_stats(x).value(), std::optional(NodeStats{2, 2, 10, 20}));

  NodeId lone = node("person", "lone");
  sight(lone, on(f), 7, "kl");

  auto all = store().all_node_stats();
  ASSERT_TRUE(all) << all.error().message();
  // Sorted by node id since the order of all_node_stats is not asserted.
  std::sort(all->begin(), all->end(), [](const auto& l, const auto& r) { return std::get<0>(l) < std::get<0>(r); });
  using Row = std::tuple<NodeId, std::string, NodeStats>;
  // Only live nodes with sightings are listed: a, b, x and y are retired and quiet has none, so c
  // and lone remain.
  EXPECT_EQ(*all, (std::vector<Row>{{c, "topic", NodeStats{5, 6, 50, 400}}, {lone, "person", NodeStats{1, 1, 7, 7}}}));
}

TEST_F(Sightings, HalfLifeFallsBackToStarThenDefault) {
  exec("INSERT OR REPLACE INTO decay_policy (node_type, half_life_days, updated_at_ms) VALUES ('zeta', 3.5, 0), "
      "('*', 21.0, 0)");
  // An exact node_type row wins; an unknown type falls back to the '*' row.
  EXPECT_DOUBLE_EQ(store().half_life_days("zeta").value(), 3.5);
  EXPECT_DOUBLE_EQ(store().half_life_days("no such type").value(), 21.0);
  exec("DELETE FROM decay_policy WHERE node_type = '*'");
  // Without a '*' row an unknown type gets the compiled default, while an exact row still applies.
  EXPECT_DOUBLE_EQ(store().half_life_days("no such type").value(), knowledge::DEFAULT_HALF_LIFE_DAYS);
  EXPECT_DOUBLE_EQ(store().half_life_days("zeta").value(), 3.5);
}

TEST_F(Sightings, NodesOnFrames) {
  FrameId f1 = frame(1), f2 = frame(2), f3 = frame(3), outside = frame(4);
  NodeId n3 = node("topic", "three"), n5 = node("topic", "five"), n7 = node("topic", "seven");
  NodeId merged = node("topic", "merged");
  sight(n7, on(f1), 1);
  sight(n7, on(f2), 2);
  sight(n7, on(f2), 2);  // a second sighting on the same frame counts the frame once
  sight(n3, on(f1), 1);
  sight(n5, on(f3), 3);
  sight(n5, on(outside), 4);
  sight(n3, on(outside), 4);
  sight(merged, on(f1), 1);
  sight(merged, on(f2), 2);
  sight(merged, on(f3), 3);
  retire(merged, n5);  // sightings of retired nodes are not credited to the survivor

  const std::vector<FrameId> frames = {f1, f2, f3};
  auto top = store().nodes_on_frames(frames, 2);
  ASSERT_TRUE(top) << top.error().message();
  const NodeId first_single = std::min(n3, n5);
  // n7 is on f1 and f2, counted once per frame; n3 and n5 each sit on one listed frame, their
  // sightings on outside ignored, so the tie goes to the smaller id and limit 2 cuts the other.
  EXPECT_EQ(*top, (std::vector<std::pair<NodeId, std::int64_t>>{{n7, 2}, {first_single, 1}}));
  // Even with room for ten, only three nodes come back: the retired node is left out.
  EXPECT_EQ(store().nodes_on_frames(frames, 10).value().size(), 3u);

  // An empty frame list or a zero limit gives an empty result, not an error.
  EXPECT_TRUE(store().nodes_on_frames({}, 5).value().empty());
  EXPECT_TRUE(store().nodes_on_frames(frames, 0).value().empty());
}

TEST_F(Sightings, NodeFramePairsAreDistinctAndTakeEveryNodeOnTheFrames) {
  FrameId f1 = frame(1), f2 = frame(2), outside = frame(3);
  NodeId a = node("topic", "a"), b = node("topic", "b"), merged = node("topic", "merged");
  sight(a, on(f1), 1);
  sight(a, on(f1), 1);  // twice on one frame: one pair
  sight(b, on(f2), 2);
  sight(b, on(outside), 3);
  sight(merged, on(f2), 2);
  sight(a, SightingAnchor::session_message(message("claude-code", "/w")), 4);
  retire(merged, a);  // a retired node keeps its own pairs

  const std::vector<FrameId> frames = {f1, f2};
  auto pairs = store().node_frame_pairs(frames);
  ASSERT_TRUE(pairs) << pairs.error().message();
  // Sorted before comparing since pair order is not asserted.
  std::ranges::sort(*pairs);
  // The retired node keeps its own pair on f2 instead of being mapped to a; b's frame outside the
  // list and a's session-message sighting add no pairs.
  EXPECT_EQ(*pairs, (std::vector<std::pair<NodeId, FrameId>>{{a, f1}, {b, f2}, {merged, f2}}));
  EXPECT_TRUE(store().node_frame_pairs({}).value().empty());
}

TEST_F(Sightings, SourceKindsAndProvenance) {
  NodeId n = node("repo", "vesk");
  NodeId merged = node("repo", "vesk-old");
  FrameId early = frame(100, "com.apple.Terminal", "Terminal", "zsh", std::nullopt);
  FrameId late = frame(300, "org.mozilla.firefox", "Firefox", "PR 12", "https://github.com/o/vesk");
  const std::int64_t msg = message("codex", "/work/repo");
  sight(n, on(early), 100, {}, SourceKind::ax);
  sight(n, on(late), 300, {}, SourceKind::url);
  sight(n, SightingAnchor::session_message(msg), 200, {}, SourceKind::agent_session);
  sight(n, on(early), 100, {}, SourceKind::ax);
  sight(merged, on(late), 400, {}, SourceKind::user);
  retire(merged, n);

  // Kinds are distinct and come from n's own sightings only: two ax sightings give one "ax".
  auto kinds = store().node_source_kinds(n);
  ASSERT_TRUE(kinds) << kinds.error().message();
  std::sort(kinds->begin(), kinds->end());
  EXPECT_EQ(*kinds, (std::vector<std::string>{"agent_session", "ax", "url"}));  // not the merged node's "user"

  const NodeId quiet = node("repo", "quiet");
  const std::vector<NodeId> nodes = {n, quiet};
  // Results map a node's id value to its rows, newest first; with limit 1 n's row is the url
  // sighting at 300, not merged's at 400, so retired nodes' sightings are not gathered here.
  auto newest = store().node_source_provenance_many(nodes, 1);
  ASSERT_TRUE(newest) << newest.error().message();
  ASSERT_EQ(newest->size(), 1u);  // no row for a node without sightings
  EXPECT_EQ(newest->at(n.value),
            (std::vector<NodeSourceRow>{{late.value, 300, "org.mozilla.firefox", "Firefox", "PR 12",
                                         "https://github.com/o/vesk"}}));

  auto three = store().node_source_provenance_many(nodes, 3).value();
  const auto& rows = three.at(n.value);
  ASSERT_EQ(rows.size(), 3u);
  // A session-message row carries the negated message id as anchor_id, no bundle and no url, and
  // holds codex and /work/repo where frame rows hold their second and third frame strings.
  EXPECT_EQ(rows[1], (NodeSourceRow{-msg, 200, std::nullopt, "codex", "/work/repo", std::nullopt}));
  EXPECT_EQ(rows[2].anchor_id, early.value);
  EXPECT_EQ(rows[2].app_name, std::optional<std::string>("Terminal"));

  EXPECT_TRUE(store().node_source_provenance_many({}, 3).value().empty());
  // No nodes or a zero limit yields an empty map.
  EXPECT_TRUE(store().node_source_provenance_many(nodes, 0).value().empty());
}

}  // namespace
}  // namespace vesk_store::testing
