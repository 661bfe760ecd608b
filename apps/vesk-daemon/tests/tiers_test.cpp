// The hosted tiers' checks: switches, credentials with the embedding fallback, the setup gate, and
// the delay of the first profile pass.
#include <gtest/gtest.h>

#include "keychain_fixture.h"
#include "store_fixture.h"
#include "vesk_daemon/tiers.h"

namespace vesk_daemon {
namespace {

using vesk_daemon_test::HangingKeychain;
using vesk_daemon_test::KeychainWorld;
using Kind = CredentialLookup::Kind;
using Value = std::optional<std::string_view>;

// Each test gets a store in a temporary folder and a keychain world, whose access() is what the
// tier checks read credentials through.
class Tiers : public ::testing::Test {
 protected:
  vesk_testing::TempDir dir;
  // dir is declared before store, so the folder already exists when the store opens inside it.
  vesk_store::Store store = vesk_daemon_test::open_test_store(dir);
  KeychainWorld world;

  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(store.config_set(key, value, 1)); }
};

// Missing, "False", "FALSE", "0", an empty value and "false " with a trailing space all leave a
// tier on.
TEST_F(Tiers, OnlyTheExactTextFalseSwitchesATierOff) {
  const struct {
    Value value;
    bool enabled;
  } cases[] = {{std::nullopt, true}, {"true", true}, {"False", true}, {"FALSE", true}, {"0", true},
               {"", true},           {"false ", true}, {"false", false}};
  for (const auto& c : cases) {
    // Each case opens a fresh store, so that a value written in an earlier case cannot leak into
    // the absent case.
    vesk_testing::TempDir fresh;
    auto s = vesk_daemon_test::open_test_store(fresh);
    // The same value is written to all three switches, and the if is the whole body of this loop.
    for (std::string_view key : {"embeddings.enabled", "relations.enabled", "profile.enabled"})
      if (c.value) {
      ASSERT_TRUE(s.config_set(key, *c.value, 1));
    }
    const auto label = c.value.value_or("(absent)");
    EXPECT_EQ(embedding_tier_live(s, world.access()).enabled, c.enabled) << label;
    EXPECT_EQ(relation_tier_live(s, world.access()).enabled, c.enabled) << label;
    EXPECT_EQ(profile_tier_live(s, world.access()).enabled, c.enabled) << label;
  }
}

// The relations and profile tiers share the relate credential, while embeddings use their own.
TEST_F(Tiers, EachTierLooksUpItsOwnCredential) {
  ASSERT_TRUE(store.set_provider_credential("vesk.embed.provider", "sk-embed", 1));
  ASSERT_TRUE(store.set_provider_credential("vesk.relate.provider", "sk-relate", 1));
  ASSERT_TRUE(store.set_provider_credential("vesk.answer.provider", "sk-answer", 1));
  EXPECT_EQ(embedding_tier_live(store, world.access()).usable_credential(), "sk-embed");
  EXPECT_EQ(relation_tier_live(store, world.access()).usable_credential(), "sk-relate");
  EXPECT_EQ(profile_tier_live(store, world.access()).usable_credential(), "sk-relate");
  // A switched-off tier still reports its credential; whether it runs is the caller's.
  set("relations.enabled", "false");
  const auto relations = relation_tier_live(store, world.access());
  EXPECT_FALSE(relations.enabled);
  EXPECT_EQ(relations.usable_credential(), "sk-relate");
}

TEST_F(Tiers, EmbeddingsFallBackToTheAnswerCredentialOnlyWhenTheirOwnIsAbsent) {
  ASSERT_TRUE(store.set_provider_credential("vesk.answer.provider", "sk-answer", 1));
  EXPECT_EQ(embedding_tier_live(store, world.access()).usable_credential(), "sk-answer");
  // Only embeddings fall back to the answer credential; the relation tier with no credential of
  // its own reports absent.
  EXPECT_EQ(relation_tier_live(store, world.access()).credential.kind(), Kind::absent);

  // Unanswered is not absent: no fallback.
  world.keychain->put("vesk.embed.provider", "default", "sk-embed");
  // The value exists, but lookups for the embed service hang past the 50 ms limit, so the check
  // sees unanswered and does not fall back to sk-answer.
  auto hanging = std::make_shared<HangingKeychain>(world.keychain, "vesk.embed.provider");
  auto access = world.access(std::chrono::milliseconds(50));
  access.keychain = hanging;
  const auto live = embedding_tier_live(store, access);
  // The hung lookup is released only once the check has returned with its verdict.
  hanging->release();
  EXPECT_EQ(live.credential.kind(), Kind::unanswered);
  EXPECT_EQ(live.usable_credential(), std::nullopt);
}

// The setup gate is checked first: with no onboarding value, every switch value gives
// not-finished, and once onboarded only the exact "false" gives switched off.
TEST_F(Tiers, HeldUntilSetupIsFinishedThenByItsOwnSwitch) {
  const struct {
    Value onboarded;
    Value switch_value;
    std::optional<std::string_view> held;
  } cases[] = {
      {std::nullopt, std::nullopt, kHeldSetupNotFinished},
      {std::nullopt, "false", kHeldSetupNotFinished},
      {std::nullopt, "true", kHeldSetupNotFinished},
      {"1700000000000", std::nullopt, std::nullopt},
      {"1700000000000", "true", std::nullopt},
      {"1700000000000", "False", std::nullopt},
      {"1700000000000", "false", kHeldSwitchedOff},
      // Any value at all counts as finished.
      {"", "false", kHeldSwitchedOff},
  };
  for (const auto& c : cases) {
    vesk_testing::TempDir fresh;
    auto s = vesk_daemon_test::open_test_store(fresh);
    if (c.onboarded) {
      ASSERT_TRUE(s.config_set("onboarding.completed_at_ms", *c.onboarded, 1));
    }
    if (c.switch_value) {
      ASSERT_TRUE(s.config_set("relations.enabled", *c.switch_value, 1));
    }
    EXPECT_EQ(tier_held(s, "relations.enabled"), c.held)
        << c.onboarded.value_or("(no setup)") << " / " << c.switch_value.value_or("(absent)");
    // Another tier's switch holds only that tier.
    if (c.onboarded) {
      EXPECT_EQ(tier_held(s, "profile.enabled"), std::nullopt);
    }
  }
}

// With an age, the delay is six hours minus the age, raised to 600 s if it falls below that. For
// example, 2 h gives 4 h, and 5 h 55 m leaves 5 m, which becomes 600 s. With no age, the delay is
// 600 s.
TEST(ProfileDelay, TheRestOfSixHoursButNeverLessThanTenMinutes) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  const struct {
    std::optional<seconds> age;
    seconds delay;
  } cases[] = {
      {std::nullopt, seconds(600)},
      {seconds(0), hours(6)},
      {hours(2), hours(4)},
      {hours(5) + minutes(50), seconds(600)},
      {hours(5) + minutes(55), seconds(600)},
      {hours(6) - seconds(1), seconds(600)},
      {hours(6), seconds(600)},
      {hours(30), seconds(600)},
  };
  // The age is printed in seconds, with -1 standing for no age.
  for (const auto& c : cases) EXPECT_EQ(profile_delay(c.age), c.delay) << (c.age ? c.age->count() : -1);
}

}  // namespace
}  // namespace vesk_daemon
