#pragma once
// One request to the Anthropic Messages API: a user turn with the whole prompt and an assistant
// turn with a prefill, answered by the text of the reply's first text block. Blocking, on the
// caller's thread, never retried, nothing logged.

#include <expected>
#include <string>
#include <string_view>

#include "vesk_relate/error.h"
#include "vesk_relate/hosted/config.h"

namespace vesk_relate::hosted {

// The most of a reply body that is read; a reply of max_tokens tokens is a small part of it.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

// The request body: exactly max_tokens, messages, model and temperature (written 0.0), in that
// order, compact.
std::string request_body(const Config& config, std::string_view prompt, std::string_view prefill);

// A key holding a control character is refused before anything is sent.
std::expected<std::string, RelateError> ask(const Config& config, std::string_view key, std::string_view prompt,
                                            std::string_view prefill);

}  // namespace vesk_relate::hosted
