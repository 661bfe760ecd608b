// Rejecting a relation: the triple is remembered, the edge and its evidence go.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "relations_fixture.h"

namespace vesk_store::testing {
namespace {

using EdgeRejections = RelationsStore;

TEST_F(EdgeRejections, ARejectionSticksToItsExactTriple) {
  NodeId a = node("file", "a.rs");
  NodeId b = node("person", "ana");
  FrameId f = frame(1'000);
  const std::int64_t id = edge(a, b, "owned_by");
  sight_edge(id, f, 1'000);

  auto first = store().reject_edge(id, 500);
  auto second = store().reject_edge(id, 600);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(*first);
  EXPECT_FALSE(*second);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edges"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sightings"), 0);

  const struct {
    NodeId src;
    NodeId dst;
    const char* relation;
    bool rejected;
  } cases[] = {
      {a, b, "owned_by", true},
      {b, a, "owned_by", false},
      {a, b, "owned by", false},
      {a, b, "reviewed_by", false},
  };
  for (const auto& c : cases) {
    auto r = store().edge_is_rejected(c.src, c.dst, c.relation);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.rejected) << c.src << " " << c.dst << " " << c.relation;
  }

  // Written again and rejected again later, the triple keeps its first rejection time.
  const std::int64_t again = edge(a, b, "owned_by");
  EXPECT_NE(again, id);
  auto third = store().reject_edge(again, 900);
  ASSERT_TRUE(third);
  EXPECT_TRUE(*third);
  EXPECT_EQ(scalar("SELECT rejected_at_ms FROM edge_rejections"), 500);
}

TEST_F(EdgeRejections, TheStoredEndsAreRejectedNotTheirRoots) {
  NodeId a = node("topic", "auth");
  NodeId b = node("topic", "authentication");
  NodeId c = node("person", "ana");
  const std::int64_t id = edge(c, a, "owns");
  retire(a, b);
  auto r = store().reject_edge(id, kNow);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(store().edge_is_rejected(c, a, "owns"), true);
  EXPECT_EQ(store().edge_is_rejected(c, b, "owns"), false);
}

TEST_F(EdgeRejections, RejectingAMissingEdgeChangesNothing) {
  auto r = store().reject_edge(424242, kNow);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM edge_rejections"), 0);
  EXPECT_TRUE(db().autocommit());
}

// A lookup that cannot run must not read as "not rejected", or the relation pass would write a
// rejected relation back.
TEST_F(EdgeRejections, AFailedLookupIsAnErrorNotAnAnswer) {
  auto broken = open_store(dir() / "broken.db");
  ASSERT_TRUE(broken);
  ASSERT_TRUE(connection_of(*broken).exec("PRAGMA foreign_keys = OFF; DROP TABLE edge_rejections"));
  auto r = broken->edge_is_rejected(NodeId{1}, NodeId{2}, "owns");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<error::Sqlite>());
}

}  // namespace
}  // namespace vesk_store::testing
