// The delivery policy read from the settings with its defaults, its version text, and the
// redaction of stored claim texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "store_fixture.h"
#include "vesk_daemon/claim_redaction.h"
#include "vesk_daemon/delivery_policy.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_store/testing.h"

namespace {

using vesk_daemon::DeliveryPolicy;
namespace keys = vesk_daemon::delivery_keys;

class DeliveryPolicyTest : public ::testing::Test {
 protected:
  vesk_testing::TempDir dir_;
  // Declared after dir_ because the store is opened inside that folder during member
  // initialization.
  vesk_store::Store store_ = vesk_daemon_test::open_test_store(dir_);
};

TEST_F(DeliveryPolicyTest, ReadsEachSettingWithItsDefault) {
  // The policy expected when no delivery key is set. Every case below that falls back compares
  // equal to it.
  const DeliveryPolicy defaults{true, 2, 60, true, std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, std::string>> settings;
    DeliveryPolicy expected;
  };
  // Copies the defaults and applies one change, so each case names only the fields that differ
  // from the defaults.
  auto with = [&](auto change) {
    DeliveryPolicy p = defaults;
    change(p);
    return p;
  };
  // Only the exact word "false" switches a flag off. Numbers may carry a leading '+' but no blanks
  // or '-'. The daily limit is kept up to 255 (300 falls back), and the retry up to 65535 (65536
  // falls back). Hours are not checked against a day: "24" and "255" come back as given, while
  // "256" and "-" give none. A bad value falls back to its default rather than failing.
  const Case cases[] = {
      {"no delivery settings", {}, defaults},
      {"switched off", {{keys::kHumanEnabled, "false"}}, with([](auto& p) { p.human_enabled = false; })},
      {"only the exact word switches off", {{keys::kHumanEnabled, "False"}, {keys::kReopened, "0"}}, defaults},
      {"empty switch stays on", {{keys::kHumanEnabled, ""}}, defaults},
      {"reopened off", {{keys::kReopened, "false"}}, with([](auto& p) { p.reopened_enabled = false; })},
      {"largest daily limit", {{keys::kDailyLimit, "255"}}, with([](auto& p) { p.daily_limit = 255; })},
      {"daily limit of zero", {{keys::kDailyLimit, "0"}}, with([](auto& p) { p.daily_limit = 0; })},
      {"daily limit too large", {{keys::kDailyLimit, "300"}}, defaults},
      {"daily limit in words", {{keys::kDailyLimit, "two"}}, defaults},
      {"negative daily limit", {{keys::kDailyLimit, "-1"}}, defaults},
      {"lone plus", {{keys::kDailyLimit, "+"}}, defaults},
      {"blank around digits", {{keys::kDailyLimit, " 3"}, {keys::kRetryMinutes, "3 "}}, defaults},
      {"retry with a plus", {{keys::kRetryMinutes, "+15"}}, with([](auto& p) { p.retry_minutes = 15; })},
      {"largest retry", {{keys::kRetryMinutes, "65535"}}, with([](auto& p) { p.retry_minutes = 65535; })},
      {"retry too large", {{keys::kRetryMinutes, "65536"}}, defaults},
      {"empty quiet hours", {{keys::kQuietStartHour, ""}, {keys::kQuietEndHour, ""}}, defaults},
      {"quiet hours", {{keys::kQuietStartHour, "22"}, {keys::kQuietEndHour, "+7"}},
       with([](auto& p) { p.quiet_start_hour = 22; p.quiet_end_hour = 7; })},
      {"out-of-day hours returned unchanged", {{keys::kQuietStartHour, "24"}, {keys::kQuietEndHour, "255"}},
       with([](auto& p) { p.quiet_start_hour = 24; p.quiet_end_hour = 255; })},
      {"unparseable hours", {{keys::kQuietStartHour, "256"}, {keys::kQuietEndHour, "-"}}, defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the delivery keys through the raw connection between cases, so one case's settings
    // never leak into the next.
    ASSERT_TRUE(vesk_store::testing::connection_of(store_).exec("DELETE FROM config WHERE key LIKE 'delivery.%'"));
    for (const auto& [key, value] : c.settings) ASSERT_TRUE(store_.config_set(key, value, 1));
    const auto policy = vesk_daemon::delivery_policy(store_);
    // Parsing never fails the read; only a failing store does, as the next test shows.
    ASSERT_TRUE(policy) << policy.error().message();
    EXPECT_EQ(*policy, c.expected);
  }
}

TEST_F(DeliveryPolicyTest, AFailedReadIsTheStoresError) {
  // With the config table gone, every config read fails. The policy must hand back the store's own
  // error, so its message is compared with a direct read's.
  ASSERT_TRUE(vesk_store::testing::connection_of(store_).exec("DROP TABLE config"));
  const auto direct = store_.config_get(keys::kHumanEnabled);
  ASSERT_FALSE(direct);
  const auto policy = vesk_daemon::delivery_policy(store_);
  ASSERT_FALSE(policy);
  EXPECT_EQ(policy.error().message(), direct.error().message());
}

TEST_F(DeliveryPolicyTest, VersionNamesTheLearnedSwitches) {
  vesk_platform::keychain::FakeKeychain keychain;
  auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.engine", keychain);
  ASSERT_TRUE(key);
  auto engine = vesk_engine_store::EngineStore::open(dir_ / "engine.db", *key);
  ASSERT_TRUE(engine) << engine.error().message();

  // A fresh engine with no learned switches gives the suffix "base".
  EXPECT_EQ(vesk_daemon::policy_version(*engine), "delivery-v1+base");

  // Learning one switch changes the engine's suffix, and the version follows it after
  // "delivery-v1+".
  ASSERT_TRUE(engine->set_policy("human.reopened.blocker", 0, "proposal", 5));
  const auto suffix = engine->policy_version_suffix();
  ASSERT_TRUE(suffix);
  ASSERT_NE(*suffix, "base");
  EXPECT_EQ(vesk_daemon::policy_version(*engine), "delivery-v1+" + *suffix);

  // With policy_params dropped, the suffix read fails and policy_version passes on that same
  // error.
  ASSERT_TRUE(engine->conn().exec("DROP TABLE policy_params"));
  const auto direct = engine->policy_version_suffix();
  ASSERT_FALSE(direct);
  const auto version = vesk_daemon::policy_version(*engine);
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().message(), direct.error().message());
}

TEST(ClaimRedaction, StoresPlaceholdersAndDropsTheSecret) {
  // A secret inside a claim is stored as a numbered placeholder, here [redacted:1], while the text
  // around it is kept. A claim with no secret is stored unchanged.
  const std::string secret = "AKIA" + std::string(16, 'Q');
  const std::string stored = vesk_daemon::redact_claim_for_storage("the key is " + secret + " in prod");
  EXPECT_EQ(stored, "the key is [redacted:1] in prod");
  EXPECT_EQ(vesk_daemon::redact_claim_for_storage("nothing secret here"), "nothing secret here");
}

}  // namespace
