#pragma once
// A Messages API stand-in for the tests: the fake provider, a config pointing at it, and replies
// in the API's shape.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "vesk_relate/hosted/config.h"
#include "vesk_testing/fake_http.h"

namespace vesk_relate::testing {

inline constexpr std::string_view kKey = "sk-ant-test-key";

inline hosted::Config config_for(const vesk_testing::FakeHttp& fake) {
  hosted::Config config;
  config.url = fake.url("/v1/messages");
  return config;
}

// A reply whose one content block is a text block holding `text`.
inline std::string text_reply(std::string_view text) {
  nlohmann::json reply = {{"type", "message"},
                          {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
                          {"stop_reason", "end_turn"}};
  return reply.dump();
}

}  // namespace vesk_relate::testing
