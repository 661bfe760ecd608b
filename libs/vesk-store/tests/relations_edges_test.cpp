// Creating edges: the upsert of a triple, and an edge together with its sighting on a frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "relations_fixture.h"
#include "vesk_store/relations/edge_sighting.h"

namespace vesk_store::testing {
namespace {

using EdgeUpsert = RelationsStore;

// Repeating a triple returns the same id and keeps the first row's metadata and time; upsert_edge
// writes no sightings.
TEST_F(EdgeUpsert, SameTripleGivesOneRowWithItsFirstMetadataAndTime) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  auto first = store().upsert_edge(a, b, "part_of", std::string_view("{\"v\":1}"), 100);
  auto second = store().upsert_edge(a, b, "part_of", std::string_view("{\"v\":2}"), 200);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 1);
  EXPECT_EQ(text("SELECT metadata FROM edges"), "{\"v\":1}");
  EXPECT_EQ(scalar("SELECT created_at_ms FROM edges"), 100);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 0);

  // Another relation word or the opposite direction is another edge.
  EXPECT_NE(edge(a, b, "owned_by"), *first);
  // The triple includes the relation word and the direction, so these give new ids.
  EXPECT_NE(edge(b, a, "part_of"), *first);
}

// A self edge is refused by the database, not by an earlier check.
TEST_F(EdgeUpsert, AnEdgeFromANodeToItselfIsAnError) {
  NodeId a = node("file", "a.rs");
  auto id = store().upsert_edge(a, a, "part_of", std::nullopt, kNow);
  ASSERT_FALSE(id);
  EXPECT_TRUE(id.error().is<error::Sqlite>());
}

TEST_F(EdgeUpsert, WithSightingReplacesMetadataOnlyWhenGiven) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  FrameId f = frame(5'000);
  const std::int64_t id = edge(a, b, "part_of", "old");

  // Empty metadata keeps "old"; given metadata replaces it in the next call.
  ASSERT_TRUE(store().upsert_edge_with_sighting(a, b, "part_of", std::nullopt, f, 0.9, "relate-1", kNow));
  EXPECT_EQ(text("SELECT metadata FROM edges"), "old");
  ASSERT_TRUE(store().upsert_edge_with_sighting(a, b, "part_of", std::string_view("new"), f, 0.9, "relate-1", kNow));
  EXPECT_EQ(text("SELECT metadata FROM edges"), "new");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 1);

  // Both sightings are written, at the frame's capture time, with the same five-minute key; the
  // edge's statistics count them once.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings WHERE edge_id = " + std::to_string(id) +
                   " AND frame_id = " + std::to_string(f.value) +
                   " AND observed_at_ms = 5000 AND source_kind = 'ocr' AND extractor = 'relate-1' AND dedup_key = '" +
                   std::to_string(id) + ":0'"),
            2);
  // Both sightings share one dedup key, 5000 / 300000 = 0, so frequency is 1 while observations is
  // 2.
  EXPECT_EQ(scalar("SELECT frequency FROM edge_stats"), 1);
  EXPECT_EQ(scalar("SELECT observations FROM edge_stats"), 2);
}

// The frame check fails after or with the edge insert, and both are undone together.
TEST_F(EdgeUpsert, WithSightingOnAMissingFrameWritesNothing) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  auto r = store().upsert_edge_with_sighting(a, b, "part_of", std::nullopt, FrameId{999}, 0.5, "relate-1", kNow);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Sqlite>());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 0);
  // No transaction is left open after the failure.
  EXPECT_TRUE(db().autocommit());
}

TEST_F(EdgeUpsert, ConfidenceIsClampedToTheUnitRange) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  FrameId f = frame(5'000);
  const struct {
    double given;
    double stored;
  } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {0.0, 0.0}};
  for (const auto& c : cases) {
    // Clearing the edges each round is relied on to leave a single sighting for the read below.
    exec("DELETE FROM edges");
    ASSERT_TRUE(store().upsert_edge_with_sighting(a, b, "part_of", std::nullopt, f, c.given, "relate-1", kNow));
    auto stored = db().one<double>("SELECT confidence FROM sightings");
    // The query succeeded and found a value.
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(**stored, c.stored) << c.given;
  }
}

// NaN is neither clamped nor stored; the call fails before anything is committed.
TEST_F(EdgeUpsert, ANonNumberConfidenceFailsWithNothingWritten) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  FrameId f = frame(5'000);
  auto r = store().upsert_edge_with_sighting(a, b, "part_of", std::nullopt, f,
                                             std::numeric_limits<double>::quiet_NaN(), "relate-1", kNow);
  ASSERT_FALSE(r);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 0);
}

// The bucket is at_ms / 300000 truncated toward zero: -1 gives 0 and -300000 gives -1, while
// 1700000000000 / 300000 = 5666666.67 gives 5666666.
TEST(EdgeDedupKey, BucketsOfFiveMinutesTruncatedTowardZero) {
  const struct {
    std::int64_t edge;
    std::int64_t at_ms;
    const char* key;
  } cases[] = {
      {7, 299'999, "7:0"}, {7, 300'000, "7:1"},   {7, 0, "7:0"},
      {7, -1, "7:0"},      {7, -300'000, "7:-1"}, {12, 1'700'000'000'000, "12:5666666"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(knowledge::edge_dedup_key(c.edge, c.at_ms), c.key) << c.edge << " at " << c.at_ms;
  }
}

// Keys come from each frame's capture time, not from kNow: 299999 falls in bucket 0 and 300000 in
// bucket 1.
TEST_F(EdgeUpsert, WithSightingKeysByTheFrameTime) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("repository", "vesk");
  FrameId early = frame(299'999);
  FrameId late = frame(300'000);
  ASSERT_TRUE(store().upsert_edge_with_sighting(a, b, "part_of", std::nullopt, early, 1, "relate-1", kNow));
  ASSERT_TRUE(store().upsert_edge_with_sighting(a, b, "part_of", std::nullopt, late, 1, "relate-1", kNow));
  const std::string id = std::to_string(scalar("SELECT id FROM edges"));
  EXPECT_EQ(text("SELECT group_concat(dedup_key, ' ') FROM (SELECT dedup_key FROM sightings ORDER BY id)"),
            id + ":0 " + id + ":1");
}

}  // namespace
}  // namespace vesk_store::testing
