#pragma once
// The settings of the hosted answerer; the daemon builds them.

#include <cstdint>
#include <string>

namespace vesk_answer::hosted {

struct Config {
  std::string url;  // the full chat-completions endpoint
  std::string model;
  std::uint64_t timeout_secs = 30;  // the whole answer request
  std::uint32_t max_tokens = 1200;
  bool enabled = true;  // off: answer and plan refuse at once

  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace vesk_answer::hosted
