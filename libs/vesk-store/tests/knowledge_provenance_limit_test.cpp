// The newest sightings of several nodes: the limit holds per node, equal times come out highest
// sighting first, and a node listed twice gives its rows once.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "knowledge_fixture.h"
#include "vesk_store/knowledge/sightings.h"

namespace vesk_store::testing {
namespace {

using knowledge::NodeSourceRow;
using vesk_types::SightingAnchor;

class ProvenanceLimit : public KnowledgeStore {};

std::vector<std::int64_t> anchors(const std::vector<NodeSourceRow>& rows) {
  std::vector<std::int64_t> out;
  for (const auto& row : rows) out.push_back(row.anchor_id);
  return out;
}

TEST_F(ProvenanceLimit, NewestPerNodeWithTiesByHighestSighting) {
  const NodeId busy = node("repo", "busy");
  const NodeId calm = node("repo", "calm");
  std::vector<FrameId> frames;
  for (int i = 0; i < 6; ++i) frames.push_back(frame(100 + i));
  // Frames 0 to 2 at time 500, recorded in that order; 3 to 5 earlier.
  for (int i = 0; i < 3; ++i) sight(busy, SightingAnchor::frame(frames[i]), 500);
  for (int i = 3; i < 6; ++i) sight(busy, SightingAnchor::frame(frames[i]), 100 + i);
  sight(calm, SightingAnchor::frame(frames[0]), 50);

  const std::vector<NodeId> nodes = {busy, calm, busy};
  const auto rows = store().node_source_provenance_many(nodes, 4);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(anchors(rows->at(busy.value)),
            (std::vector<std::int64_t>{frames[2].value, frames[1].value, frames[0].value, frames[5].value}));
  EXPECT_EQ(anchors(rows->at(calm.value)), std::vector<std::int64_t>{frames[0].value});
}

}  // namespace
}  // namespace vesk_store::testing
