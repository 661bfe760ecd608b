// A provider credential that could not travel in a request header is refused when stored.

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

}  // namespace
}  // namespace vesk_store::testing
