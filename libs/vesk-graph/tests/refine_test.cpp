// Refinement of a cluster by label vectors: when it splits, into which parts, and where the nodes
// without vectors go.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vesk_graph/cluster/refine.h"

namespace vesk_graph::cluster {
namespace {

using vesk_types::FrameId;
using vesk_types::NodeId;

// Four directions far apart: vectors along one are similar, along two different ones are not.
const std::vector<float> kNorth{1, 0, 0, 0};
const std::vector<float> kNorthish{0.99F, 0.1F, 0, 0};
const std::vector<float> kEast{0, 1, 0, 0};
const std::vector<float> kEastish{0, 0.99F, 0.1F, 0};
const std::vector<float> kUp{0, 0, 0, 1};

Cluster cluster_of(std::int64_t nodes) {
  Cluster c;
  for (std::int64_t n = 1; n <= nodes; ++n) c.node_ids.push_back(NodeId{n});
  c.frame_ids = {FrameId{7}, FrameId{9}};
  c.session_count = 3;
  return c;
}

std::vector<std::vector<std::int64_t>> nodes_of(const std::vector<Cluster>& parts) {
  std::vector<std::vector<std::int64_t>> out;
  for (const auto& p : parts) {
    auto& ids = out.emplace_back();
    for (const NodeId n : p.node_ids) ids.push_back(n.value);
  }
  return out;
}

struct RefineCase {
  const char* name;
  std::int64_t nodes;  // the cluster holds nodes 1..nodes
  Embeddings embeddings;
  std::vector<std::vector<std::int64_t>> parts;  // empty: the cluster comes back unchanged
};

class RefineTable : public ::testing::TestWithParam<RefineCase> {};

TEST_P(RefineTable, SplitsOnlyWhenEveryVectorNodeHasAPartner) {
  const auto& c = GetParam();
  const Cluster whole = cluster_of(c.nodes);
  const auto parts = refine(whole, c.embeddings, 0.82F);
  if (c.parts.empty()) {
    EXPECT_EQ(parts, std::vector<Cluster>{whole});
    return;
  }
  EXPECT_EQ(nodes_of(parts), c.parts);
  for (const auto& p : parts) {
    EXPECT_EQ(p.frame_ids, whole.frame_ids);
    EXPECT_EQ(p.session_count, whole.session_count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clusters, RefineTable,
    ::testing::Values(
        RefineCase{"NoVectors", 4, {}, {}},
        RefineCase{"OneVectorNode", 4, {{NodeId{1}, kNorth}}, {}},
        RefineCase{"ThreeVectorNodesOnlyTwoSimilar", 3,
                   {{NodeId{1}, kNorth}, {NodeId{2}, kNorthish}, {NodeId{3}, kEast}}, {}},
        RefineCase{"TwoPairsAndTwoPlainNodes", 6,
                   {{NodeId{1}, kNorth}, {NodeId{2}, kNorthish}, {NodeId{3}, kEast}, {NodeId{4}, kEastish}},
                   {{1, 2, 5, 6}, {3, 4}}},
        // 4 vector nodes of 9: not fewer than 9 / 2 = 4, so it proceeds; of 10 it does not.
        RefineCase{"HalfTheNodesRoundedDownIsEnough", 9,
                   {{NodeId{1}, kNorth}, {NodeId{2}, kNorthish}, {NodeId{3}, kEast}, {NodeId{4}, kEastish}},
                   {{1, 2, 5, 6, 7, 8, 9}, {3, 4}}},
        RefineCase{"FewerThanHalfKeepItWhole", 10,
                   {{NodeId{1}, kNorth}, {NodeId{2}, kNorthish}, {NodeId{3}, kEast}, {NodeId{4}, kEastish}}, {}},
        // Pairs (1, 4) and (2, 3): the join makes 4 and 3 the roots, so the part of 2 and 3 comes
        // first among equal sizes and takes the plain node.
        RefineCase{"EqualPartsKeepTheOrderOfTheirRoots", 5,
                   {{NodeId{1}, kNorth}, {NodeId{4}, kNorthish}, {NodeId{2}, kEast}, {NodeId{3}, kEastish}},
                   {{2, 3, 5}, {1, 4}}},
        RefineCase{"TheLargestPartFirst", 5,
                   {{NodeId{1}, kEast}, {NodeId{2}, kEastish}, {NodeId{3}, kNorth}, {NodeId{4}, kNorthish},
                    {NodeId{5}, kNorth}},
                   {{3, 4, 5}, {1, 2}}},
        RefineCase{"VectorsOfOtherLengthsOrZeroAreNeverSimilar", 3,
                   {{NodeId{1}, kNorth}, {NodeId{2}, {1, 0, 0}}, {NodeId{3}, {0, 0, 0, 0}}}, {}},
        RefineCase{"AllSimilarIsOnePart", 3, {{NodeId{1}, kUp}, {NodeId{2}, kUp}}, {{1, 2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clusters, RefiningAnEmptyClusterGivesItBack) {
  const Cluster empty;
  EXPECT_EQ(refine(empty, {{NodeId{1}, kNorth}}, 0.82F), std::vector<Cluster>{empty});
}

}  // namespace
}  // namespace vesk_graph::cluster
