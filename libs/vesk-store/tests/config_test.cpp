// Configuration values and provider credentials kept in the main database.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store_test_env.h"
#include "vesk_store/config.h"

namespace {

class Config : public vesk_store::testing::SharedStoreTest {
 protected:
  std::optional<std::int64_t> credential_time(std::string_view service) {
    return db().one<std::int64_t>("SELECT updated_at_ms FROM provider_credentials WHERE service = ?", service).value();
  }
};

TEST_F(Config, ValuesAreUpsertedAndKeptExactly) {
  EXPECT_EQ(store().config_get("never.written").value(), std::nullopt);
  ASSERT_TRUE(store().config_set("some.key", "x", 100));
  ASSERT_TRUE(store().config_set("some.key", "y", 200));
  EXPECT_EQ(store().config_get("some.key").value(), "y");
  EXPECT_EQ(db().one<std::int64_t>("SELECT updated_at_ms FROM config WHERE key = 'some.key'").value(), 200);
  EXPECT_EQ(db().one<std::int64_t>("SELECT count(*) FROM config WHERE key = 'some.key'").value(), 1);

  // No trimming, no case folding; keys are exact.
  ASSERT_TRUE(store().config_set("other.key", "  Mixed Case\n", 300));
  EXPECT_EQ(store().config_get("other.key").value(), "  Mixed Case\n");
  EXPECT_EQ(store().config_get("Other.Key").value(), std::nullopt);
  ASSERT_TRUE(store().config_set("empty.key", "", 300));
  EXPECT_EQ(store().config_get("empty.key").value(), "");
}

TEST_F(Config, ASetOfValuesIsWrittenWholeOrNotAtAll) {
  ASSERT_TRUE(store().config_set("set.a", "old a", 100));
  ASSERT_TRUE(store().config_set("set.b", "old b", 100));
  const std::vector<std::pair<std::string_view, std::string>> values = {{"set.a", "new a"}, {"set.b", "new b"}};
  ASSERT_TRUE(store().config_set_all(values, 200));
  EXPECT_EQ(store().config_get("set.a").value(), "new a");
  EXPECT_EQ(store().config_get("set.b").value(), "new b");

  ASSERT_TRUE(db().exec("CREATE TRIGGER refuse_b BEFORE UPDATE ON config WHEN NEW.key = 'set.b' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const std::vector<std::pair<std::string_view, std::string>> refused = {{"set.a", "newer a"}, {"set.b", "newer b"}};
  EXPECT_FALSE(store().config_set_all(refused, 300));
  ASSERT_TRUE(db().exec("DROP TRIGGER refuse_b"));
  EXPECT_EQ(store().config_get("set.a").value(), "new a");
  EXPECT_EQ(store().config_get("set.b").value(), "new b");
}

TEST_F(Config, InjectionIsOffOnlyForTheExactTextFalse) {
  EXPECT_TRUE(store().injection_enabled().value());  // no row
  struct Case {
    const char* value;
    bool enabled;
  };
  const Case cases[] = {
      {"true", true}, {"FALSE", true}, {" false", true}, {"false ", true}, {"False", true},
      {"0", true},    {"no", true},    {"", true},       {"false", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store().config_set(vesk_store::config::kInjectionEnabled, c.value, 5));
    EXPECT_EQ(store().injection_enabled().value(), c.enabled) << '"' << c.value << '"';
  }
}

// The schema is damaged on a store of the test's own, so the shared one stays whole.
TEST_F(Config, ReadFailuresOfConfigAreErrors) {
  auto broken = open_store(dir() / "broken-config.db");
  ASSERT_TRUE(broken);
  ASSERT_TRUE(vesk_store::testing::connection_of(*broken).exec("DROP TABLE config"));
  EXPECT_FALSE(broken->config_get("injection.enabled"));
  auto enabled = broken->injection_enabled();
  ASSERT_FALSE(enabled);
  EXPECT_TRUE(enabled.error().is<vesk_store::error::Sqlite>());
}

TEST_F(Config, CredentialsAreTrimmedReplacedAndDeletedWhenBlank) {
  const auto service = vesk_store::config::service::kAnswerProvider;
  EXPECT_EQ(store().provider_credential(service), std::nullopt);

  ASSERT_TRUE(store().set_provider_credential(service, "sk-first\n", 10));
  EXPECT_EQ(db().one<std::string>("SELECT secret FROM provider_credentials WHERE service = ?", service).value(),
            "sk-first");
  EXPECT_EQ(store().provider_credential(service), "sk-first");

  // Unicode white space (no-break and ideographic spaces) goes too; inner spaces stay.
  ASSERT_TRUE(store().set_provider_credential(service, "\u00a0\t sk second\u3000\r\n", 20));
  EXPECT_EQ(store().provider_credential(service), "sk second");
  EXPECT_EQ(credential_time(service), 20);
  EXPECT_EQ(db().one<std::int64_t>("SELECT count(*) FROM provider_credentials").value(), 1);

  ASSERT_TRUE(store().set_provider_credential(service, " \n\u2003", 30));
  EXPECT_EQ(credential_time(service), std::nullopt);
  EXPECT_EQ(store().provider_credential(service), std::nullopt);
  // Deleting what is not there is no error; other services are untouched.
  ASSERT_TRUE(store().set_provider_credential(vesk_store::config::service::kEmbedProvider, "key", 40));
  ASSERT_TRUE(store().set_provider_credential(service, "", 50));
  EXPECT_EQ(store().provider_credential(vesk_store::config::service::kEmbedProvider), "key");
}

TEST_F(Config, UnusableStoredCredentialsReadAsNone) {
  // Rows written by other means: blank, or not UTF-8.
  ASSERT_TRUE(db().execute("INSERT INTO provider_credentials VALUES ('blank', ' \t ', 1)"));
  ASSERT_TRUE(db().execute("INSERT INTO provider_credentials VALUES ('bytes', CAST(x'fffe' AS TEXT), 1)"));
  ASSERT_TRUE(db().execute("INSERT INTO provider_credentials VALUES ('padded', '  abc  ', 1)"));
  EXPECT_EQ(store().provider_credential("blank"), std::nullopt);
  EXPECT_EQ(store().provider_credential("bytes"), std::nullopt);
  EXPECT_EQ(store().provider_credential("padded"), "abc");
}

TEST_F(Config, CredentialReadFailureIsNoneAndWriteFailureIsAnError) {
  auto broken = open_store(dir() / "broken-credentials.db");
  ASSERT_TRUE(broken);
  ASSERT_TRUE(broken->set_provider_credential("vesk.relate.provider", "secret", 1));
  ASSERT_TRUE(vesk_store::testing::connection_of(*broken).exec("DROP TABLE provider_credentials"));
  EXPECT_EQ(broken->provider_credential("vesk.relate.provider"), std::nullopt);
  auto r = broken->set_provider_credential("vesk.relate.provider", "secret", 2);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<vesk_store::error::Sqlite>());
}

}  // namespace
