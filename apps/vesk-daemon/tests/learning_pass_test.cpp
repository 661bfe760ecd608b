// The learning pass over human-delivery outcomes: which classes it holds, the window it looks
// back over, the lines it prints, and that it never writes a switch the policy table has no
// place for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.h"
#include "vesk_daemon/passes/learning_pass.h"
#include "vesk_engine_store/receipt.h"
#include "writes_seed.h"

namespace vesk_daemon::testing {
namespace {

constexpr std::int64_t kDay = 86'400'000;

class LearningPassTest : public HandlerTest {
 protected:
  // One current state of the class with one transition leading to it; the transition's id.
  std::int64_t transition_to(std::string_view state_class) {
    return on_loop([state_class](Daemon& d) {
      auto& sql = vesk_store::testing::connection_of(d.store);
      const std::string key = "key-" + std::string(state_class);
      EXPECT_TRUE(sql.execute("INSERT INTO semantic_states (stable_key, state_class, predicate, value, status, "
                              "authority, valid_from_ms, compiler_version, created_at_ms, epistemic_status) "
                              "VALUES (?1, ?2, 'lifecycle', 'open', 'current', 'observed', 0, 'c1', 0, 'supported')",
                              key, state_class));
      const auto state = sql.last_insert_rowid();
      EXPECT_TRUE(sql.execute("INSERT INTO semantic_transitions (stable_key, transition_kind, prior_state_id, "
                              "current_state_id, admission_reason, compiler_version, created_at_ms) "
                              "VALUES (?1, 'created', NULL, ?2, 'admitted_transition', 'c1', 0)",
                              key, state));
      return sql.last_insert_rowid();
    });
  }

  // `count` packages of the transition, each with one outcome at `at_ms`.
  void delivered(std::int64_t transition, int count, std::string_view outcome, std::int64_t at_ms) {
    on_loop([&](Daemon& d) {
      for (int i = 0; i < count; ++i) {
        const std::string package = "pkg-" + std::to_string(transition) + "-" + std::to_string(next_package_++);
        EXPECT_TRUE(d.store.record_delivery_outcome(package, transition, "human", outcome, at_ms));
      }
    });
  }

  // Runs the loop's learning step; what it printed.
  std::string learn() {
    ::testing::internal::CaptureStderr();
    on_loop([this](Daemon& d) { d.steps->learning_pass(d, clock_.wall_ms()); });
    return ::testing::internal::GetCapturedStderr();
  }

  std::vector<vesk_engine_store::PolicyParam> switches() {
    auto engine = shared_->engine.lock();
    auto params = (*engine)->policy_params();
    EXPECT_TRUE(params);
    return params.value_or(std::vector<vesk_engine_store::PolicyParam>{});
  }

  int next_package_ = 0;
};

TEST_F(LearningPassTest, WithoutOutcomesThereIsNothingToLearnFrom) {
  const auto old = transition_to("blocker");
  delivered(old, 9, "shown", clock_.wall_ms() - 31 * kDay);
  EXPECT_EQ(learn(),
            "[veskd] learning: no human deliveries with a recorded outcome in the last 30 day(s) \u2014 nothing to learn "
            "from yet\n");
  EXPECT_TRUE(switches().empty());
}

TEST_F(LearningPassTest, OnlyAClassDeliveredEightTimesAndNeverOpenedIsHeld) {
  const auto now = clock_.wall_ms();
  struct Delivery {
    const char* state_class;
    int recent_shown;
    int recent_opened;
    int old_shown;  // outside the window
  };
  const std::vector<Delivery> deliveries = {
      {"commitment", 7, 0, 3},      // seven in the window
      {"open_question", 7, 1, 0},   // eight, one of them opened
      {"blocker", 8, 0, 0},         // held
      {"decision", 12, 0, 0},       // the policy table holds no switch for it
  };
  for (const auto& d : deliveries) {
    const auto transition = transition_to(d.state_class);
    delivered(transition, d.recent_shown, "shown", now - 10 * kDay);
    delivered(transition, d.recent_opened, "opened", now - kDay);
    delivered(transition, d.old_shown, "shown", now - 31 * kDay);
  }

  EXPECT_EQ(learn(),
            "[veskd] learning: blocker was put in front of you 8 time(s) and opened none of them \u2014 it will be held "
            "from now on. `veskd policy-status` shows it; resetting the policy undoes it.\n");
  const std::vector<vesk_engine_store::PolicyParam> held = {{"human.reopened.blocker", false, now, "proposal"}};
  EXPECT_EQ(switches(), held);

  // Already held: nothing is said or written again.
  clock_.advance(std::chrono::hours(6));
  EXPECT_EQ(learn(), "");
  EXPECT_EQ(switches(), held);

  // Once the learned policy is reset, the class that still qualifies is held again.
  ASSERT_TRUE((*shared_->engine.lock())->reset_policy());
  EXPECT_NE(learn().find("blocker was put in front of you 8 time(s)"), std::string::npos);
  ASSERT_EQ(switches().size(), 1u);
  EXPECT_EQ(switches()[0].set_at_ms, clock_.wall_ms());
}

}  // namespace
}  // namespace vesk_daemon::testing
