#pragma once
// What the answerer's tests share: the system prompts as fixture files, a JSON string writer that
// does not use the library under test, replies of the answer service, and an answerer pointed at
// the fake service.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "vesk_answer/hosted/hosted.h"
#include "vesk_testing/fake_http.h"

namespace vesk_answer::testing {

inline std::string fixture(std::string_view name) {
  std::ifstream in(std::string(VESK_ANSWER_FIXTURES) + "/" + std::string(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A JSON string literal of `text`: quotes, backslashes and control characters escaped, everything
// else (UTF-8 included) as it is.
inline std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// A device credential and the signed-token form, both accepted by managed.
inline const std::string kDeviceCredential = "vk." + std::string(64, 'a');
inline const std::string kSignedToken = "v1." + std::string(16, 'b') + "." + std::string(43, 'c');

// A reply whose one tool call carries `arguments` (JSON text) as a string.
inline std::string tool_reply(std::string_view name, std::string_view arguments,
                              std::string_view finish_reason = "tool_calls") {
  return R"({"choices":[{"finish_reason":)" + json_string(finish_reason) +
         R"(,"message":{"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":)" +
         json_string(name) + R"(,"arguments":)" + json_string(arguments) + "}}]}}]}";
}

inline std::string answer_reply(std::string_view claims_json) {
  return tool_reply("submit_cited_answer", claims_json);
}

// The echo with which the service confirms a registration.
inline std::string registration_echo(std::string_view credential) {
  return R"({"device_token":)" + json_string(credential) + "}";
}

inline hosted::Config fake_config(const vesk_testing::FakeHttp& fake, std::uint64_t timeout_secs = 30) {
  return hosted::Config{.url = fake.url("/api/v1/chat/completions"),
                        .model = "test-model",
                        .timeout_secs = timeout_secs,
                        .max_tokens = 1200,
                        .enabled = true};
}

// An answerer with a signed token: it sends without registering, so each test scripts only its own
// request.
inline std::unique_ptr<hosted::Hosted> unregistered_answerer(const vesk_testing::FakeHttp& fake,
                                                             std::uint64_t timeout_secs = 30) {
  auto hosted = hosted::Hosted::managed(fake_config(fake, timeout_secs), kSignedToken);
  EXPECT_NE(hosted, nullptr);
  return hosted;
}

}  // namespace vesk_answer::testing
