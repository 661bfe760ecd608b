// The newest sightings of several nodes: the limit holds per node, equal times come out highest
// sighting first, and a node listed twice gives its rows once. A caller that remembers sources
// gets the rows of the sightings it does not know only, and reads in one snapshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

TEST_F(ProvenanceLimit, NewestSourcesReadsOnlyTheRowsTheCallerDoesNotKnow) {
  const NodeId a = node("repo", "a");
  const NodeId b = node("repo", "b");
  for (int i = 0; i < 3; ++i) sight(a, SightingAnchor::frame(frame(100 + i)), 100 + i);
  sight(b, SightingAnchor::frame(frame(200)), 200);
  const std::vector<NodeId> nodes = {a, b};

  const struct {
    const char* what;
    std::function<bool(const knowledge::NodeSighting&)> known;
    std::size_t rows;
  } cases[] = {
      {"none known", {}, 3},
      {"all known", [](const knowledge::NodeSighting&) { return true; }, 0},
      {"the nodes of a known", [&](const knowledge::NodeSighting& s) { return s.node_id == a.value; }, 1},
  };
  for (const auto& c : cases) {
    const auto read = store().newest_sources(nodes, 2, c.known);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->picked.size(), 3u) << c.what << ": two of a, one of b";
    EXPECT_EQ(read->sources.size(), c.rows) << c.what;
    EXPECT_TRUE(std::is_sorted(read->sources.begin(), read->sources.end(),
                               [](const auto& x, const auto& y) { return x.sighting_id < y.sighting_id; }))
        << c.what;
    for (const auto& s : read->sources) {
      EXPECT_TRUE(std::any_of(read->picked.begin(), read->picked.end(),
                              [&](const auto& p) { return p.sighting_id == s.sighting_id && p.node_id == s.node_id; }))
          << c.what;
    }
  }
}

TEST_F(ProvenanceLimit, ReadSnapshotOnlyOutsideATransaction) {
  // Each test runs inside a transaction of the fixture's: its snapshot holds.
  auto inside = store().read_snapshot();
  ASSERT_TRUE(inside) << inside.error().message();
  EXPECT_FALSE(inside->has_value());

  exec("ROLLBACK");
  auto outside = store().read_snapshot();
  ASSERT_TRUE(outside) << outside.error().message();
  ASSERT_TRUE(outside->has_value());
  auto nested = store().read_snapshot();
  ASSERT_TRUE(nested) << nested.error().message();
  EXPECT_FALSE(nested->has_value());
  const auto committed = (*outside)->commit();
  EXPECT_TRUE(committed) << committed.error().message;
  exec("BEGIN");
}

}  // namespace
}  // namespace vesk_store::testing
