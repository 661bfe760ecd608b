#pragma once
// Credential-shaped sample strings for the redaction tests. None of them is a real credential.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk_answer::redact::fixtures {

// `n` token characters: letters, digits, underscore and hyphen in turn.
inline std::string tail(std::size_t n) {
  static constexpr std::string_view kChars = "aB3dE5gH7jK9mN_pQ-sT1vW2yZ4";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(kChars[i % kChars.size()]);
  return out;
}

inline const std::string kGithub = "ghp_" + tail(36);
inline const std::string kGithubOther = "ghp_" + tail(40);
inline const std::string kStripe = "sk_live_" + tail(24);
inline const std::string kSlack = "xoxb-" + tail(30);
inline const std::string kOpenAi = "sk-proj-" + tail(40);
inline const std::string kAws = "AKIAIOSFODNN7EXAMPLE";
inline const std::string kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ.c2lnbmF0dXJlLXBhcnQ";

// One line of Base64 key content of `n` characters.
inline std::string base64_line(std::size_t n) {
  static constexpr std::string_view kChars = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC+/=";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(kChars[i % kChars.size()]);
  return out;
}

}  // namespace vesk_answer::redact::fixtures
