// Node embeddings: the stored byte form of vectors, model registration, writing and replacing
// vectors, and the nodes still waiting for one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "open_items_fixture.h"
#include "vesk_store/embeddings/vector_blob.h"

namespace vesk_store::items_testing {
namespace {

using embeddings::decode_vector;
using embeddings::encode_vector;

TEST(VectorBlob, EncodesLittleEndianFloats) {
  struct Case {
    std::vector<float> vector;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {{1.0f, -2.5f, 0.0f}, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x00}},
      {{}, {}},
      {{-0.0f}, {0x00, 0x00, 0x00, 0x80}},
      {{std::numeric_limits<float>::infinity()}, {0x00, 0x00, 0x80, 0x7F}},
      {{std::numeric_limits<float>::denorm_min()}, {0x01, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_vector(c.vector), c.bytes);
    auto back = decode_vector(c.bytes);
    ASSERT_EQ(back.size(), c.vector.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(back[i]), std::bit_cast<std::uint32_t>(c.vector[i]));
    }
  }
}

TEST(VectorBlob, DecodeIgnoresTrailingPartialGroup) {
  const std::vector<std::uint8_t> bytes{0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(decode_vector(bytes), std::vector<float>{1.0f});
  EXPECT_TRUE(decode_vector(std::vector<std::uint8_t>{0x01, 0x02}).empty());
}

TEST(VectorBlob, NanKeepsItsBits) {
  const float nan = std::bit_cast<float>(std::uint32_t{0x7FC00123});
  auto back = decode_vector(encode_vector(std::vector<float>{nan}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back[0]), 0x7FC00123u);
}

class EmbeddingsStore : public ItemsStore {
 protected:
  static void register_model(std::string_view model = "m1", std::int64_t dim = 3) {
    auto r = store().register_embedding_model(model, "rev-a", dim, "l2", 500);
    ASSERT_TRUE(r) << r.error().message();
  }
};

TEST_F(EmbeddingsStore, RegistersWithFixedTokenizerPoolingAndLimit) {
  register_model();
  EXPECT_EQ(text("SELECT model || '|' || revision || '|' || dim || '|' || normalization || '|' || tokenizer || '|' || "
                 "pooling || '|' || max_tokens || '|' || added_at_ms FROM embedding_models"),
            "m1|rev-a|3|l2|provider|mean|8192|500");
}

TEST_F(EmbeddingsStore, FirstRegistrationStands) {
  register_model();
  auto again = store().register_embedding_model("m1", "rev-b", 7, "none", 900);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(text("SELECT revision || '|' || dim || '|' || normalization || '|' || added_at_ms FROM embedding_models"),
            "rev-a|3|l2|500");
}

TEST_F(EmbeddingsStore, TableRefusesBadRegistrations) {
  struct Case {
    const char* model;
    std::int64_t dim;
    const char* normalization;
  };
  const Case cases[] = {{"a", 3, "cosine"}, {"b", 3, "L2"}, {"c", 0, "l2"}, {"d", -1, "none"}};
  for (const auto& c : cases) {
    auto r = store().register_embedding_model(c.model, "rev", c.dim, c.normalization, 1);
    ASSERT_FALSE(r) << c.model;
    EXPECT_TRUE(r.error().is<error::Sqlite>()) << c.model;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM embedding_models"), 0);
}

TEST_F(EmbeddingsStore, StoresVectorAsLittleEndianBlobAndReadsItBack) {
  register_model();
  const auto n = node("file", "a.txt");
  const std::vector<float> v{1.0f, -2.5f, 0.0f};
  auto put = store().put_node_embedding(n, "m1", v, 1000);
  ASSERT_TRUE(put) << put.error().message();
  EXPECT_EQ(text("SELECT hex(vector) || '|' || dim || '|' || created_at_ms FROM node_embeddings"),
            "0000803F000020C000000000|3|1000");
  auto all = store().node_embeddings("m1");
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].first, n);
  EXPECT_EQ((*all)[0].second, v);
}

TEST_F(EmbeddingsStore, SameLengthReplacesAndOtherLengthIsRefused) {
  register_model();
  const auto n = node("file", "a.txt");
  ASSERT_TRUE(store().put_node_embedding(n, "m1", std::vector<float>{1, 2, 3}, 1000));

  auto replaced = store().put_node_embedding(n, "m1", std::vector<float>{4, 5, 6}, 2000);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_embeddings"), 1);
  EXPECT_EQ(scalar("SELECT created_at_ms FROM node_embeddings"), 2000);

  for (const auto& other : {std::vector<float>{1, 2}, std::vector<float>{1, 2, 3, 4}, std::vector<float>{}}) {
    auto r = store().put_node_embedding(n, "m1", other, 3000);
    ASSERT_FALSE(r) << other.size();
    EXPECT_TRUE(r.error().is<error::Sqlite>());
  }
  auto all = store().node_embeddings("m1");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].second, (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(scalar("SELECT created_at_ms FROM node_embeddings"), 2000);
}

TEST_F(EmbeddingsStore, RefusesVectorForUnregisteredModelOrEmptyVector) {
  const auto n = node("file", "a.txt");
  auto unregistered = store().put_node_embedding(n, "m1", std::vector<float>{1, 2, 3}, 1000);
  ASSERT_FALSE(unregistered);
  EXPECT_TRUE(unregistered.error().is<error::Sqlite>());

  register_model();
  auto empty = store().put_node_embedding(n, "m1", std::vector<float>{}, 1000);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().is<error::Sqlite>());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node_embeddings"), 0);
}

TEST_F(EmbeddingsStore, MissingNodesComeInIdOrderPageByPageWithoutRetiredOnes) {
  register_model();
  register_model("m2");
  std::vector<NodeId> ids;
  for (int i = 0; i < 70; ++i) ids.push_back(node("topic", "t" + std::to_string(i)));
  retire(ids[3]);
  retire(ids[66], ids[0]);
  // A vector of another model does not count.
  ASSERT_TRUE(store().put_node_embedding(ids[1], "m2", std::vector<float>{1, 1, 1}, 1));

  auto first = store().nodes_missing_embedding("m1", 64);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(first->size(), 64u);
  std::vector<NodeId> expected;
  for (std::size_t i = 0; i < ids.size() && expected.size() < 64; ++i) {
    if (i != 3 && i != 66) expected.push_back(ids[i]);
  }
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ((*first)[i].first, expected[i]);
    EXPECT_EQ((*first)[i].second, "t" + std::to_string(expected[i].value - ids[0].value));
  }
  for (const auto& [id, label] : *first) {
    ASSERT_TRUE(store().put_node_embedding(id, "m1", std::vector<float>{0, 0, 1}, 2));
  }

  auto rest = store().nodes_missing_embedding("m1", 64);
  ASSERT_TRUE(rest);
  std::vector<NodeId> rest_ids;
  for (const auto& [id, label] : *rest) rest_ids.push_back(id);
  EXPECT_EQ(rest_ids, (std::vector<NodeId>{ids[65], ids[67], ids[68], ids[69]}));

  auto none = store().nodes_missing_embedding("m1", 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // Past a node: only those after it.
  auto after = store().nodes_missing_embedding("m1", 64, ids[65]);
  ASSERT_TRUE(after);
  std::vector<NodeId> after_ids;
  for (const auto& [id, label] : *after) after_ids.push_back(id);
  EXPECT_EQ(after_ids, (std::vector<NodeId>{ids[67], ids[68], ids[69]}));
}

TEST_F(EmbeddingsStore, VectorsAreWalkedInStoringOrderAndReadForChosenNodes) {
  register_model();
  register_model("m2");
  const NodeId a = node("topic", "a");
  const NodeId b = node("topic", "b");
  const NodeId c = node("topic", "c");
  ASSERT_TRUE(store().put_node_embedding(b, "m1", std::vector<float>{2, 0, 0}, 10));
  ASSERT_TRUE(store().put_node_embedding(a, "m1", std::vector<float>{1, 0, 0}, 10));
  ASSERT_TRUE(store().put_node_embedding(c, "m1", std::vector<float>{3, 0, 0}, 5));
  ASSERT_TRUE(store().put_node_embedding(a, "m2", std::vector<float>{9, 9, 9}, 1));
  // Written again later: it moves to the end of the storing order.
  ASSERT_TRUE(store().put_node_embedding(c, "m1", std::vector<float>{4, 0, 0}, 20));

  const auto nodes_of = [](const std::vector<embeddings::StoredVector>& got) {
    std::vector<NodeId> out;
    for (const auto& v : got) out.push_back(v.node);
    return out;
  };
  auto all = store().node_embeddings_after("m1", {}, 10);
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(nodes_of(*all), (std::vector<NodeId>{a, b, c}));
  EXPECT_EQ((*all)[2].vector, (std::vector<float>{4, 0, 0}));
  EXPECT_EQ((*all)[2].position, (embeddings::VectorCursor{20, c}));
  auto page = store().node_embeddings_after("m1", (*all)[0].position, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(nodes_of(*page), std::vector<NodeId>{b});
  EXPECT_TRUE(store().node_embeddings_after("m1", (*all)[2].position, 10)->empty());

  std::vector<NodeId> walked;
  ASSERT_TRUE(store().each_node_embedding("m1", [&](NodeId n, std::span<const float>) { walked.push_back(n); }));
  EXPECT_EQ(walked, (std::vector<NodeId>{a, b, c}));

  auto chosen = store().node_embeddings_of("m1", std::vector<NodeId>{c, a, c, NodeId{999}});
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->size(), 2u);
  EXPECT_EQ((*chosen)[0], (std::pair{a, std::vector<float>{1, 0, 0}}));
  EXPECT_EQ((*chosen)[1], (std::pair{c, std::vector<float>{4, 0, 0}}));
}

TEST_F(EmbeddingsStore, ReadsEveryVectorOfOneModelIncludingRetiredNodes) {
  register_model();
  register_model("m2", 2);
  auto empty = store().node_embeddings("m1");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  const auto a = node("file", "a.txt");
  const auto b = node("file", "b.txt");
  const auto c = node("file", "c.txt");
  ASSERT_TRUE(store().put_node_embedding(c, "m1", std::vector<float>{3, 3, 3}, 1));
  ASSERT_TRUE(store().put_node_embedding(a, "m1", std::vector<float>{1, 1, 1}, 1));
  ASSERT_TRUE(store().put_node_embedding(b, "m2", std::vector<float>{2, 2}, 1));
  retire(c, a);

  auto all = store().node_embeddings("m1");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].first, a);
  EXPECT_EQ((*all)[1].first, c);
  EXPECT_EQ((*all)[1].second, (std::vector<float>{3, 3, 3}));
  EXPECT_TRUE(store().node_embeddings("unknown")->empty());
}

}  // namespace
}  // namespace vesk_store::items_testing
