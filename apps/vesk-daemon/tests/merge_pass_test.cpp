// Merge proposals through the pass: found off the loop, recorded on it, and never proposed again
// for vectors already compared.
#include <gtest/gtest.h>

#include "passes_fixture.h"
#include "vesk_store/knowledge/node.h"

namespace vesk_daemon::testing {
namespace {

class MergePassTest : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    ASSERT_TRUE(store().register_embedding_model(embed_config_.model, "r1", 3, "none", 1));
  }

  vesk_types::NodeId with_vector(std::string label, std::vector<float> vector, std::int64_t at_ms) {
    vesk_store::knowledge::NewNode row;
    row.node_type = "topic";
    row.label = std::move(label);
    auto node = store().upsert_node(row, 1);
    EXPECT_TRUE(node);
    EXPECT_TRUE(store().put_node_embedding(*node, embed_config_.model, vector, at_ms));
    return *node;
  }

  std::vector<std::string> run_pass() {
    return lines_of([&] {
      steps().merges.start(*daemon_, now());
      ASSERT_TRUE(vesk_testing::wait_until([&] {
        steps().merges.collect(*daemon_, now());
        return !steps().merges.running();
      }));
    });
  }
};

TEST_F(MergePassTest, AlikeVectorsAreProposedOnceAndAliasesEveryPass) {
  const auto auth = with_vector("auth", {1, 0, 0}, 10);
  with_vector("authentication", {1, 0.01F, 0}, 10);
  with_vector("billing", {0, 1, 0}, 10);

  EXPECT_EQ(run_pass(), std::vector<std::string>{"[veskd] 1 merge proposal(s) \u2014 none applied"});
  // The vectors were compared with all others: nothing new, nothing said.
  EXPECT_TRUE(run_pass().empty());

  ASSERT_TRUE(store().add_alias(auth, "billing", vesk_store::knowledge::AliasKind::observed, std::nullopt, 1));
  with_vector("authn", {1, 0, 0.01F}, 20);
  // The alias pair, and the new vector with both of its look-alikes.
  EXPECT_EQ(run_pass(), std::vector<std::string>{"[veskd] 3 merge proposal(s) \u2014 none applied"});
}

}  // namespace
}  // namespace vesk_daemon::testing
