#pragma once
// Settings of the Messages API client; a default-built Config is the only configuration used.

#include <cstdint>
#include <string>

namespace vesk_relate::hosted {

struct Config {
  std::string url = "https://api.anthropic.com/v1/messages";
  std::string model = "claude-haiku-4-5";
  std::uint64_t timeout_secs = 60;  // the whole request
  double min_confidence = 0.8;      // the lowest confidence an extracted entity or relation may carry
  std::uint32_t max_tokens = 2400;
};

}  // namespace vesk_relate::hosted
