// Merge proposals through the pass: found off the loop, recorded on it, and never proposed again
// for vectors already compared.
#include <gtest/gtest.h>

#include "passes_fixture.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/testing.h"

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
    auto& pass = steps().merges;
    return run_until_idle([&] { pass.start(*daemon_, now()); }, [&] { pass.collect(*daemon_, now()); },
                          [&] { return pass.running(); });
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

TEST_F(MergePassTest, ManyPairsAreRecordedAFewPerTurnAndReportedOnce) {
  for (int i = 0; i < 4; ++i) with_vector("auth " + std::to_string(i), {1, 0.01F * static_cast<float>(i), 0}, 10);
  MergePass pass(reader_, embed_config_.model, kMergeVectorsPerPass, 2);
  auto proposals = [&] {
    return vesk_store::testing::connection_of(store())
        .one<std::int64_t>("SELECT COUNT(*) FROM merge_candidates")
        .value()
        .value_or(-1);
  };
  std::vector<std::int64_t> recorded;
  const auto lines = run_until_idle([&] { pass.start(*daemon_, now()); },
                                    [&] {
                                      pass.collect(*daemon_, now());
                                      if (proposals() > 0 && (recorded.empty() || recorded.back() != proposals())) {
                                        recorded.push_back(proposals());
                                      }
                                    },
                                    [&] { return pass.running(); });
  EXPECT_EQ(lines, std::vector<std::string>{"[veskd] 6 merge proposal(s) \u2014 none applied"});
  EXPECT_EQ(recorded, (std::vector<std::int64_t>{2, 4, 6}));
}

}  // namespace
}  // namespace vesk_daemon::testing
