// Identifier types: distinct, ordered, hashable, and usable as map keys.

#include "vesk_types/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace {

using vesk_types::FrameId;
using vesk_types::NodeId;
using vesk_types::SightingId;

static_assert(!std::is_same_v<FrameId, NodeId> && !std::is_same_v<NodeId, SightingId>);
static_assert(!std::is_convertible_v<FrameId, NodeId> && !std::is_convertible_v<NodeId, FrameId>);
static_assert(!std::is_convertible_v<std::int64_t, FrameId>);
static_assert(std::is_trivially_copyable_v<FrameId> && sizeof(FrameId) == sizeof(std::int64_t));

TEST(Ids, OrderFollowsTheSignedValue) {
  std::vector<NodeId> ids{NodeId{5}, NodeId{-3}, NodeId{INT64_MAX}, NodeId{INT64_MIN}, NodeId{0}};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<NodeId>{NodeId{INT64_MIN}, NodeId{-3}, NodeId{0}, NodeId{5}, NodeId{INT64_MAX}}));
  EXPECT_LT(FrameId{-1}, FrameId{0});
  EXPECT_EQ(SightingId{7}, SightingId{7});
  EXPECT_NE(SightingId{7}, SightingId{8});
}

TEST(Ids, KeyHashedAndOrderedContainers) {
  std::unordered_set<FrameId> seen{FrameId{1}, FrameId{2}, FrameId{1}};
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen.contains(FrameId{2}));

  std::map<SightingId, int> by_id{{SightingId{9}, 1}, {SightingId{-9}, 2}};
  EXPECT_EQ(by_id.begin()->first, SightingId{-9});
}

TEST(Ids, FormatAsTheBareNumber) {
  EXPECT_EQ(fmt::format("{}", NodeId{-42}), "-42");
  EXPECT_EQ(fmt::format("{:>5}", FrameId{7}), "    7");
}

}  // namespace
