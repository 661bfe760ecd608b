// Identifier types: distinct, ordered, hashable, and usable as map keys.

#include "vesk_types/ids.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace {

using vesk_types::FrameId;
using vesk_types::NodeId;
using vesk_types::SightingId;

static_assert(!std::is_same_v<FrameId, NodeId> && !std::is_same_v<NodeId, SightingId>);
static_assert(!std::is_convertible_v<FrameId, NodeId> && !std::is_convertible_v<NodeId, FrameId>);
static_assert(!std::is_convertible_v<std::int64_t, FrameId>);
static_assert(std::is_trivially_copyable_v<FrameId> && sizeof(FrameId) == sizeof(std::int64_t));

// Ids key ordered and hashed containers, ordered by the signed value.
static_assert(std::totally_ordered<NodeId> && std::is_invocable_r_v<std::size_t, std::hash<NodeId>, NodeId>);
static_assert(NodeId{INT64_MIN} < NodeId{-3} && NodeId{-3} < NodeId{0} && NodeId{0} < NodeId{INT64_MAX});

TEST(Ids, FormatAsTheBareNumber) {
  EXPECT_EQ(fmt::format("{}", NodeId{-42}), "-42");
  EXPECT_EQ(fmt::format("{:>5}", FrameId{7}), "    7");
}

}  // namespace
