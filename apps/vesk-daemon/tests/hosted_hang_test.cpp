// A provider that accepts a request and never answers: each hosted pass keeps waiting on its own
// thread while the main loop goes on turning and starts no second pass of it.
#include <gtest/gtest.h>

#include "passes_fixture.h"

namespace vesk_daemon::testing {
namespace {

struct HangCase {
  std::string name;
  std::string switch_key;
  std::function<void(PassesTest&)> start;
  std::function<bool(PassesTest&)> running;
};

class HostedHangTest : public PassesTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(HostedHangTest, TheLoopTurnsWhileTheProviderHangs) {
  // Something to send for every pass: a frame of text and a node sighted on it.
  const auto on = frame(5000, {"Alice Wong reviews the billing rewrite"});
  ASSERT_TRUE(store().create_node_from_reading("project", "billing rewrite", on, "test", 0.9, now()));
  **shared_->ranking.lock() = vesk_graph::RankingCache::warm(store()).value();
  fake_.reply_hang();
  // Only the pass under test may send: the loop's own timers would start the others.
  for (const char* key : {"relations.enabled", "profile.enabled", "embeddings.enabled"}) {
    if (key != GetParam().switch_key) set(key, "false");
  }

  GetParam().start(*this);
  ASSERT_TRUE(GetParam().running(*this));
  ASSERT_TRUE(vesk_testing::wait_until([&] { return fake_.request_count() == 1; }));
  // Each turn polls the pass and goes on (a call made on the loop would hold the first turn), past
  // the first hourly work and relation start, which find the pass still in flight.
  while (clock_.elapsed_s() < 40) daemon_->turn();
  EXPECT_TRUE(GetParam().running(*this));
  EXPECT_EQ(fake_.request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, HostedHangTest,
    ::testing::Values(
        HangCase{"Relations", "relations.enabled", [](PassesTest& t) { t.steps().relate.start(*t.daemon_, t.now()); },
                 [](PassesTest& t) { return t.steps().relate.running(); }},
        HangCase{"Profile", "profile.enabled", [](PassesTest& t) { t.steps().profile.start(*t.daemon_, t.now()); },
                 [](PassesTest& t) { return t.steps().profile.running(); }},
        HangCase{"Embeddings", "embeddings.enabled", [](PassesTest& t) { t.steps().embed.start(*t.daemon_, t.now()); },
                 [](PassesTest& t) { return t.steps().embed.running(); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vesk_daemon::testing
