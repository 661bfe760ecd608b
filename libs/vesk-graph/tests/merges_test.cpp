// Merge proposals over small graphs: the alias pass and the embedding pass, which pairs they
// propose and which never, and reruns that write nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/merge.h"

namespace vesk_graph::testing {
namespace {

using merge::Pair;

constexpr const char* kModel = "test-model";

class Merges : public GraphStore {
 protected:
  void SetUp() override {
    GraphStore::SetUp();
    ok(store().register_embedding_model(kModel, "r1", 3, "none", 0), "register_embedding_model");
  }
  void alias(NodeId n, std::string_view text) {
    ok(store().add_alias(n, text, vesk_store::knowledge::AliasKind::observed, std::nullopt, 0), "add_alias");
  }
  void vector(NodeId n, std::vector<float> v) { ok(store().put_node_embedding(n, kModel, v, 0), "put_node_embedding"); }
  void retire(NodeId n) { sql(fmt::format("UPDATE nodes SET retired_at_ms = 1 WHERE id = {}", n.value)); }
  std::vector<Pair> candidates(std::string_view method) {
    auto rows = vesk_store::testing::connection_of(store())
                    .query<std::tuple<std::int64_t, std::int64_t>>(
                        fmt::format("SELECT node_a_id, node_b_id FROM merge_candidates WHERE method = '{}' "
                                    "AND score = 1.0 AND state = 'proposed' ORDER BY 1, 2",
                                    method));
    EXPECT_TRUE(rows) << rows.error().message;
    std::vector<Pair> out;
    for (const auto& [a, b] : rows.value_or(decltype(rows)::value_type{})) out.emplace_back(NodeId{a}, NodeId{b});
    return out;
  }
  std::int64_t writes() { return vesk_store::testing::connection_of(store()).total_changes(); }
};

TEST_F(Merges, AnAliasThatIsAnotherLiveNodesLabelOfTheSameTypeIsProposed) {
  EXPECT_EQ(ok(merge::propose_from_aliases(store(), kNow)), 0U);

  const NodeId widget = node("repo", "acme/widget");
  const NodeId short_name = node("repo", "widget");
  const NodeId topic = node("topic", "widgets");
  const NodeId gone = node("repo", "old-widget");
  const NodeId upper = node("repo", "Gadget");
  alias(short_name, "acme/widget");  // matches: proposed
  alias(topic, "widget");            // the label of a node of another type
  alias(short_name, "old-widget");   // the label of a node retired below
  alias(widget, "acme/widget");      // its own label
  alias(widget, "gadget");           // differs from "Gadget" in case only
  retire(gone);
  const NodeId retired_owner = node("repo", "widget-2");
  alias(retired_owner, "widget");
  retire(retired_owner);

  EXPECT_EQ(ok(merge::propose_from_aliases(store(), kNow)), 1U);
  EXPECT_EQ(candidates("alias"), (std::vector<Pair>{{widget, short_name}}));
  (void)upper;

  // Again: the same count, no new candidate, nothing written.
  const std::int64_t before = writes();
  EXPECT_EQ(ok(merge::propose_from_aliases(store(), kNow + 1)), 1U);
  EXPECT_EQ(writes(), before);
}

TEST_F(Merges, ARejectedPairIsCountedAgainAndStaysRejected) {
  const NodeId a = node("person", "ana lopez");
  const NodeId b = node("person", "ana");
  alias(a, "ana");
  ASSERT_EQ(ok(merge::propose_from_aliases(store(), kNow)), 1U);
  const auto open = ok(store().open_proposals(10));
  ASSERT_EQ(open.size(), 1U);
  ASSERT_TRUE(ok(store().reject_merge(open[0].id, kNow)));
  EXPECT_EQ(ok(merge::propose_from_aliases(store(), kNow + 1)), 1U);
  EXPECT_TRUE(ok(store().open_proposals(10)).empty());
  (void)b;
}

TEST_F(Merges, SimilarVectorsOfLiveNodesOfOneTypeAreProposed) {
  const NodeId a = node("topic", "auth");
  const NodeId b = node("topic", "authentication");
  const NodeId c = node("topic", "billing");
  const NodeId other_type = node("file", "auth.rs");
  const NodeId zero = node("topic", "nothing");
  const NodeId retired = node("topic", "authn");
  const NodeId retired_too = node("topic", "authz");
  vector(a, {1, 0, 0});
  vector(b, {2, 0.1F, 0});
  vector(c, {0, 1, 0});
  vector(other_type, {1, 0, 0});
  vector(zero, {0, 0, 0});
  vector(retired, {1, 0, 0});
  vector(retired_too, {1, 0, 0});
  retire(retired);
  retire(retired_too);

  EXPECT_EQ(ok(merge::propose_from_embeddings(store(), kModel, kNow, 0.9F)), 1U);
  // Retired nodes are never proposed, with a live node or with each other.
  EXPECT_EQ(candidates("embedding"), (std::vector<Pair>{{a, b}}));

  const std::int64_t before = writes();
  EXPECT_EQ(ok(merge::propose_from_embeddings(store(), kModel, kNow + 1, 0.9F)), 1U);
  EXPECT_EQ(writes(), before);
}

TEST_F(Merges, TheThresholdAndTheModelDecide) {
  const NodeId a = node("topic", "auth");
  const NodeId b = node("topic", "authentication");
  vector(a, {1, 0, 0});
  vector(b, {1, 1, 0});  // cosine 0.707
  EXPECT_EQ(ok(merge::propose_from_embeddings(store(), kModel, kNow, 0.9F)), 0U);
  EXPECT_EQ(ok(merge::propose_from_embeddings(store(), "other-model", kNow, 0.5F)), 0U);
  EXPECT_EQ(ok(merge::propose_from_embeddings(store(), kModel, kNow, 0.7F)), 1U);
  // A single vector has no pair.
  sql(fmt::format("DELETE FROM node_embeddings WHERE node_id = {}", b.value));
  EXPECT_EQ(ok(merge::propose_from_embeddings(store(), kModel, kNow, 0.0F)), 0U);
}

TEST_F(Merges, PairsAreFoundOnAReaderAndRecordedOnTheWriterAfterwards) {
  const NodeId a = node("topic", "auth");
  const NodeId b = node("topic", "authentication");
  const NodeId c = node("topic", "authn");
  vector(a, {1, 0, 0});
  vector(b, {1, 0.01F, 0});
  vector(c, {1, 0, 0.01F});
  alias(a, "authn");

  vesk_store::StoreReader& reader = store();
  const std::int64_t before = writes();
  const auto by_vector = ok(merge::embedding_pairs(reader, kModel, 0.9F));
  const auto by_alias = ok(merge::alias_pairs(reader));
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(by_vector, (std::vector<Pair>{{a, b}, {a, c}, {b, c}}));
  EXPECT_EQ(by_alias, (std::vector<Pair>{{a, c}}));

  EXPECT_EQ(ok(merge::propose(store(), by_vector, merge::kEmbeddingMethod, kNow)), 3U);
  EXPECT_EQ(candidates("embedding"), by_vector);
}

TEST_F(Merges, BoundedScansFromTheirCursorsFindEveryPairTheFullSearchFinds) {
  // Vectors written at different times, one written again later: the scans walk storing order.
  std::vector<NodeId> nodes;
  const std::vector<std::vector<float>> vectors = {{1, 0, 0}, {1, 0.01F, 0}, {0, 1, 0},   {1, 0, 0.02F},
                                                   {0, 1, 0.01F}, {0, 0, 1}, {0.01F, 0, 1}, {1, 0.02F, 0.01F}};
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    nodes.push_back(node(i % 4 == 3 ? "file" : "topic", fmt::format("n{}", i)));
    ok(store().put_node_embedding(nodes.back(), kModel, vectors[i], static_cast<std::int64_t>(10 * (i % 3))),
       "put_node_embedding");
  }
  ok(store().put_node_embedding(nodes[2], kModel, std::vector<float>{1, 0.03F, 0}, 100), "put_node_embedding");
  const auto all = ok(merge::embedding_pairs(store(), kModel, 0.9F));
  ASSERT_FALSE(all.empty());

  for (const std::size_t limit : {1U, 2U, 3U, 100U}) {
    SCOPED_TRACE(limit);
    std::set<Pair> found;
    vesk_store::embeddings::VectorCursor cursor;
    std::size_t scans = 0;
    for (;;) {
      const auto scan = ok(merge::embedding_pairs_after(store(), kModel, cursor, limit, 0.9F));
      EXPECT_LE(scan.fresh, limit);
      if (scan.fresh == 0) {
        EXPECT_EQ(scan.reached, cursor);
        break;
      }
      found.insert(scan.pairs.begin(), scan.pairs.end());
      cursor = scan.reached;
      ++scans;
    }
    EXPECT_EQ(scans, (vectors.size() + limit - 1) / limit);
    EXPECT_EQ(std::vector<Pair>(found.begin(), found.end()), all);
  }
}

TEST_F(Merges, AScanFromTheEndFindsOnlyPairsOfVectorsStoredSince) {
  const NodeId a = node("topic", "auth");
  const NodeId b = node("topic", "authentication");
  const NodeId c = node("topic", "authn");
  vector(a, {1, 0, 0});
  vector(b, {1, 0.01F, 0});
  const auto first = ok(merge::embedding_pairs_after(store(), kModel, {}, 10, 0.9F));
  EXPECT_EQ(first.pairs, (std::vector<Pair>{{a, b}}));
  EXPECT_TRUE(ok(merge::embedding_pairs_after(store(), kModel, first.reached, 10, 0.9F)).pairs.empty());

  ok(store().put_node_embedding(c, kModel, std::vector<float>{1, 0, 0.01F}, 5), "put_node_embedding");
  const auto next = ok(merge::embedding_pairs_after(store(), kModel, first.reached, 10, 0.9F));
  EXPECT_EQ(next.fresh, 1U);
  EXPECT_EQ(next.pairs, (std::vector<Pair>{{a, c}, {b, c}}));
}

TEST_F(Merges, AFailingRecordKeepsThePairsBeforeIt) {
  // More pairs than one commit takes, then one naming a node that does not exist.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
      "INSERT INTO nodes (node_type, label, created_at_ms) SELECT 'topic', 'topic ' || i, 0 FROM n");
  const NodeId first = node("topic", "topic 1");
  std::vector<Pair> pairs;
  for (std::int64_t i = 1; i < 1200; ++i) pairs.emplace_back(first, NodeId{first.value + i});
  pairs.emplace_back(first, NodeId{first.value + 5000});
  pairs.emplace_back(first, NodeId{first.value + 1});

  const auto recorded = merge::propose(store(), pairs, merge::kEmbeddingMethod, kNow);
  ASSERT_FALSE(recorded);
  EXPECT_EQ(candidates("embedding").size(), 1199U);
}

}  // namespace
}  // namespace vesk_graph::testing
