// The answer tier's configuration and the answerer chosen from it and the stored credential.
#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vesk_answer/answerer.h"
#include "vesk_answer/hosted/config.h"
#include "vesk_answer/hosted/hosted.h"
#include "vesk_daemon/answerer.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_daemon {
namespace {

using vesk_testing::ScopedEnv;

const std::string kDeviceCredential = "vk." + std::string(64, 'a');

TEST(AnswerConfig, EndpointAndModelFromTheEnvironmentElseTheBuiltInOnes) {
  const struct {
    std::optional<std::string_view> url, model, earlier_url;
    std::string_view want_url, want_model;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, kBuiltInAnswerEndpoint, "vesk-answer"},
      {"http://127.0.0.1:8080/v1/chat/completions", "local-7b", std::nullopt,
       "http://127.0.0.1:8080/v1/chat/completions", "local-7b"},
      {std::nullopt, std::nullopt, "https://proxy.example/v1", "https://proxy.example/v1", "vesk-answer"},
  };
  for (const auto& c : cases) {
    ScopedEnv url("VESK_ANSWER_PROXY_URL", c.url);
    ScopedEnv model("VESK_ANSWER_PROXY_MODEL", c.model);
    ScopedEnv earlier_url("QIV_ANSWER_PROXY_URL", c.earlier_url);
    ScopedEnv earlier_model("QIV_ANSWER_PROXY_MODEL", std::nullopt);
    const auto config = answer_config();
    EXPECT_EQ(config.url, c.want_url);
    EXPECT_EQ(config.model, c.want_model);
    EXPECT_EQ(config.timeout_secs, 30u);
    EXPECT_EQ(config.max_tokens, 1200u);
    EXPECT_TRUE(config.enabled);
  }
}

TEST(ManagedAnswerer, BuiltOnlyForAStoredCredentialAndAnEndpointThatMayCarryIt) {
  vesk_testing::TempDir dir;
  auto store = vesk_daemon_test::open_test_store(dir);
  ScopedEnv model("VESK_ANSWER_PROXY_MODEL", std::nullopt);
  {
    ScopedEnv url("VESK_ANSWER_PROXY_URL", "http://127.0.0.1:9/v1/chat/completions");
    EXPECT_EQ(managed_answerer(store), nullptr);  // no credential stored
    ASSERT_TRUE(store.set_provider_credential("vesk.service.access", kDeviceCredential, 1));
    auto hosted = managed_answerer(store);
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->config().url, "http://127.0.0.1:9/v1/chat/completions");
    EXPECT_EQ(answerer_or_unconfigured(std::move(hosted))->name(), "hosted-openai-compatible-1");
  }
  {
    // This build names no answer service of its own: without a proxy, answers stay unconfigured.
    ScopedEnv url("VESK_ANSWER_PROXY_URL", std::nullopt);
    ScopedEnv earlier_url("QIV_ANSWER_PROXY_URL", std::nullopt);
    EXPECT_EQ(managed_answerer(store), nullptr);
  }
  {
    ScopedEnv url("VESK_ANSWER_PROXY_URL", "http://proxy.example/v1/chat/completions");
    EXPECT_EQ(managed_answerer(store), nullptr);  // plain http off the machine would carry the credential
  }
}

TEST(ManagedAnswerer, WithoutOneEveryQuestionMeetsTheUnconfiguredAnswerer) {
  EXPECT_EQ(answerer_or_unconfigured(nullptr)->name(), "unconfigured");
}

}  // namespace
}  // namespace vesk_daemon
