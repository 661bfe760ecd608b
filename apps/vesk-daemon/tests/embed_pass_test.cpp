// The embedding pass: which labels leave, what is stored, what a wrong count stores, and that the
// hosted call never runs on the main loop.
#include <gtest/gtest.h>

#include "passes_fixture.h"
#include "vesk_store/testing.h"

namespace vesk_daemon::testing {
namespace {

using nlohmann::json;

class EmbedPassTest : public PassesTest {
 protected:
  vesk_types::NodeId sighted(std::string label, std::string bundle = "com.editor") {
    const auto on = frame(++frame_at_, {label + " is on screen"}, std::move(bundle));
    auto node = store().create_node_from_reading("topic", label, on, "test-reading", 0.9, now());
    EXPECT_TRUE(node) << node.error().message();
    return *node;
  }

  // An embeddings reply of `count` vectors of the test length.
  static std::string vectors(std::size_t count) {
    json data = json::array();
    for (std::size_t i = 0; i < count; ++i) {
      data.push_back({{"index", i}, {"embedding", {1.0, static_cast<double>(i), 0.0, 0.5}}});
    }
    return json{{"object", "list"}, {"data", data}}.dump();
  }

  std::vector<std::string> run_pass() {
    auto& pass = steps().embed;
    return run_until_idle([&] { pass.start(*daemon_, now()); }, [&] { pass.collect(*daemon_, now()); },
                          [&] { return pass.running(); });
  }

  std::vector<std::string> sent_labels(std::size_t request) {
    return json::parse(fake_.requests().at(request).body).at("input").get<std::vector<std::string>>();
  }

  std::size_t missing() { return store().nodes_missing_embedding(embed_config_.model, 100).value().size(); }

  std::int64_t frame_at_ = 1000;
};

TEST_F(EmbedPassTest, VectorsAreStoredForServableLabelsOnly) {
  sighted("billing rewrite");
  sighted("payroll export", "com.vault");
  sighted("-");
  sighted("design review");
  block_app("com.vault");
  fake_.reply_json(vectors(2));

  EXPECT_EQ(run_pass(), std::vector<std::string>{"[veskd] embedded 2 label(s)"});

  EXPECT_EQ(sent_labels(0), (std::vector<std::string>{"billing rewrite", "design review"}));
  EXPECT_TRUE(shared_->tier_ready.embeddings.load());
  // The blocked node and the label without a letter stay without a vector.
  EXPECT_EQ(missing(), 2u);
}

// An embedder that answers one vector fewer than it was given labels.
class ShortEmbedder final : public vesk_embed::Embedder {
 public:
  std::string_view model() const override { return vesk_embed::hosted::Config{}.model; }
  std::string_view revision() const override { return "short"; }
  std::size_t dim() const override { return 4; }
  std::string_view normalization() const override { return "none"; }
  std::expected<std::vector<vesk_embed::Vector>, vesk_embed::EmbedError> embed(
      std::span<const std::string> labels) const override {
    return std::vector<vesk_embed::Vector>(labels.size() - 1, vesk_embed::Vector{1, 0, 0, 0});
  }
};

TEST_F(EmbedPassTest, AWrongNumberOfVectorsStoresNothing) {
  sighted("billing rewrite");
  sighted("design review");
  daemon_->embedder = std::make_shared<ShortEmbedder>();

  EXPECT_EQ(run_pass(), std::vector<std::string>{"[veskd] embedding skipped: 1 vectors for 2 labels"});
  EXPECT_EQ(missing(), 2u);
  // Nor is the model registered.
  EXPECT_EQ(vesk_store::testing::connection_of(store()).one<std::int64_t>("SELECT COUNT(*) FROM embedding_models")
                .value()
                .value_or(-1),
            0);
}

TEST_F(EmbedPassTest, NothingLeavesWhileTheTierIsOffOrHasNoClient) {
  sighted("billing rewrite");
  set("embeddings.enabled", "false");
  EXPECT_TRUE(run_pass().empty());
  EXPECT_FALSE(shared_->tier_ready.embeddings.load());

  set("embeddings.enabled", "true");
  daemon_->embedder.reset();
  EXPECT_TRUE(run_pass().empty());
  EXPECT_FALSE(shared_->tier_ready.embeddings.load());
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(EmbedPassTest, BlockedNodesDoNotHoldBackTheNodesAfterThem) {
  for (std::size_t i = 0; i < kEmbedNodes; ++i) sighted("vault entry " + std::to_string(i), "com.vault");
  sighted("billing rewrite");
  block_app("com.vault");
  fake_.reply_json(vectors(1));

  // The first pass finds only blocked nodes; the next looks past them.
  EXPECT_TRUE(run_pass().empty());
  EXPECT_EQ(run_pass(), std::vector<std::string>{"[veskd] embedded 1 label(s)"});
  EXPECT_EQ(sent_labels(0), std::vector<std::string>{"billing rewrite"});
}

}  // namespace
}  // namespace vesk_daemon::testing
