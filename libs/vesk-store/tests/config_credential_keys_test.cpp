// Provider credentials: one that could not travel in a request header is refused when stored, and
// a failed read is told apart from an absent credential where a caller needs that.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_env.h"
#include "vesk_store/config.h"

namespace vesk_store::testing {
namespace {

class CredentialKeys : public SharedStoreTest {};

TEST_F(CredentialKeys, ControlCharactersInsideTheSecretAreRefusedAndTheOldSecretStays) {
  const auto service = config::service::kRelateProvider;
  ASSERT_TRUE(store().set_provider_credential(service, "sk-ant-good", kNow));
  const std::vector<std::string> refused = {"sk-ant\r\nx-injected: 1", "sk\tant", std::string("sk\0ant", 6), "sk\x7f",
                                            "sk\u0085ant"};
  for (const auto& secret : refused) {
    const auto r = store().set_provider_credential(service, secret, kNow + 1);
    ASSERT_FALSE(r) << secret;
    EXPECT_TRUE(r.error().is<error::InvalidCredential>());
    EXPECT_EQ(r.error().message(), "invalid provider credential: it holds a control character");
  }
  EXPECT_EQ(store().provider_credential(service), "sk-ant-good");
  // White space around the secret is trimmed, as before, and is no control character to refuse.
  ASSERT_TRUE(store().set_provider_credential(service, "\t sk-ant-new \r\n", kNow + 2));
  EXPECT_EQ(store().provider_credential(service), "sk-ant-new");
}

TEST_F(CredentialKeys, StoredCredentialTellsAFailedReadFromAnAbsentOne) {
  const auto service = config::service::kServiceAccess;
  EXPECT_EQ(store().stored_provider_credential(service).value(), std::nullopt);
  ASSERT_TRUE(store().set_provider_credential(service, "vk.0123", kNow));
  EXPECT_EQ(store().stored_provider_credential(service).value(), "vk.0123");

  // A store that cannot be read: the lenient read says "none", the strict one fails.
  exec("ALTER TABLE provider_credentials RENAME TO provider_credentials_gone");
  EXPECT_FALSE(store().stored_provider_credential(service).has_value());
  EXPECT_EQ(store().provider_credential(service), std::nullopt);
  exec("ALTER TABLE provider_credentials_gone RENAME TO provider_credentials");
}

}  // namespace
}  // namespace vesk_store::testing
