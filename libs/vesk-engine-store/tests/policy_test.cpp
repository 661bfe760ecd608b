// The learned switches of the human-delivery policy and the fingerprint that names them.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine_fixture.h"

namespace vesk_engine_store::testing {
namespace {

// The whole suite shares one database through static members, so SetUp clears the switches before
// each test.
class Policy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<TempEngine>();
    auto s = engine_->open();
    ASSERT_TRUE(s) << s.error().message();
    store_ = std::make_unique<EngineStore>(std::move(*s));
  }
  // The store is dropped before the TempEngine, so the database is closed before its HOME and key
  // are removed.
  static void TearDownTestSuite() {
    store_.reset();
    engine_.reset();
  }
  // Each test starts without switches.
  void SetUp() override { ASSERT_TRUE(store_->reset_policy()); }
  static EngineStore& store() { return *store_; }

  static inline std::unique_ptr<TempEngine> engine_;
  static inline std::unique_ptr<EngineStore> store_;
};

struct Switch {
  const char* key;
  std::int64_t value;
};

// "base" means no switches. Otherwise the suffix changes with each key and value but not with the
// order they were set.
TEST_F(Policy, VersionSuffixFingerprintsKeysAndValues) {
  const std::vector<std::pair<std::vector<Switch>, const char*>> cases = {
      {{}, "base"},
      {{{"human.reopened.blocker", 0}}, "4e0f08819e14"},
      {{{"human.reopened.blocker", 1}}, "4f0f08819fc7"},
      {{{"human.reopened.blocker", 0}, {"human.reopened.commitment", 0}}, "a329e43eeb0c"},
      // Key order, not the order of setting.
      {{{"human.reopened.commitment", 0}, {"human.reopened.blocker", 0}}, "a329e43eeb0c"},
  };
  for (const auto& [switches, expected] : cases) {
    SCOPED_TRACE(expected);
    // Cleared per case because all cases share the suite's database.
    ASSERT_TRUE(store().reset_policy());
    for (const Switch& s : switches) ASSERT_TRUE(store().set_policy(s.key, s.value, "proposal", 100));
    EXPECT_EQ(store().policy_version_suffix().value(), expected);
  }
}

// Setting a key again overwrites its single row with the new time and source, yet the suffix stays
// the same.
TEST_F(Policy, TimeAndSourceDoNotChangeTheFingerprint) {
  ASSERT_TRUE(store().set_policy("human.reopened.blocker", 0, "proposal", 100));
  const std::string before = store().policy_version_suffix().value();
  ASSERT_TRUE(store().set_policy("human.reopened.blocker", 0, "founder", 999));
  EXPECT_EQ(store().policy_version_suffix().value(), before);
  EXPECT_EQ(store().policy_params().value(),
            (std::vector<PolicyParam>{{"human.reopened.blocker", false, 999, "founder"}}));
}

// A switch forbids human delivery only when its value is 0. Classes without a switch, including
// the empty one, are always allowed.
TEST_F(Policy, SwitchesGovernTheirClassOnly) {
  ASSERT_TRUE(store().set_policy("human.reopened.commitment", 0, "proposal", 10));
  ASSERT_TRUE(store().set_policy("human.reopened.blocker", 1, "proposal", 20));
  const std::vector<std::pair<const char*, bool>> cases = {
      {"commitment", false}, {"blocker", true}, {"open_question", true}, {"decision", true}, {"", true}};
  for (const auto& [state_class, allowed] : cases) {
    SCOPED_TRACE(state_class);
    EXPECT_EQ(store().policy_allows_human(state_class).value(), allowed);
  }
  // Listed in key order, blocker before commitment, not in the order they were set.
  EXPECT_EQ(store().policy_params().value(),
            (std::vector<PolicyParam>{{"human.reopened.blocker", true, 20, "proposal"},
                                      {"human.reopened.commitment", false, 10, "proposal"}}));
  ASSERT_TRUE(store().set_policy("human.reopened.commitment", 1, "proposal", 30));
  EXPECT_TRUE(store().policy_allows_human("commitment").value());
}

TEST_F(Policy, ResetDeletesEverySwitch) {
  // reset_policy returns how many switches it deleted: 0 here, 2 below.
  EXPECT_EQ(store().reset_policy().value(), 0u);
  ASSERT_TRUE(store().set_policy("human.reopened.commitment", 0, "proposal", 10));
  ASSERT_TRUE(store().set_policy("human.reopened.open_question", 0, "proposal", 10));
  EXPECT_FALSE(store().policy_allows_human("open_question").value());
  EXPECT_EQ(store().reset_policy().value(), 2u);
  EXPECT_TRUE(store().policy_allows_human("open_question").value());
  EXPECT_TRUE(store().policy_params().value().empty());
  EXPECT_EQ(store().policy_version_suffix().value(), "base");
}

// Each value breaks one CHECK of the policy table, so the refusal is an SQLite error and nothing
// is stored.
TEST_F(Policy, KeysValuesAndSourcesOutsideTheirListsAreRefused) {
  const std::vector<std::tuple<const char*, std::int64_t, const char*>> cases = {
      {"human.reopened.decision", 0, "proposal"},
      {"human.reopened.blocker", 2, "proposal"},
      {"human.reopened.blocker", 0, "user"},
  };
  for (const auto& [key, value, source] : cases) {
    SCOPED_TRACE(key);
    auto r = store().set_policy(key, value, source, 1);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>());
  }
  EXPECT_TRUE(store().policy_params().value().empty());
}

// Every class in kSwitchableClasses maps to a key the table takes. Matching is case-sensitive, so
// "Commitment" has no key.
TEST_F(Policy, EverySwitchableClassHasAKeyTheTableTakes) {
  for (std::string_view state_class : kSwitchableClasses) {
    SCOPED_TRACE(state_class);
    const auto key = human_switch_key(state_class);
    ASSERT_TRUE(key);
    EXPECT_TRUE(store().set_policy(*key, 0, "proposal", 1));
    EXPECT_FALSE(store().policy_allows_human(state_class).value());
  }
  for (std::string_view state_class : {"decision", "event", "", "Commitment"}) {
    SCOPED_TRACE(state_class);
    EXPECT_FALSE(human_switch_key(state_class));
  }
}

}  // namespace
}  // namespace vesk_engine_store::testing
