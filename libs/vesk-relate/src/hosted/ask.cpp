// The Messages API request and the reading of its reply.

#include "vesk_relate/hosted/ask.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hosted/reply_text.h"
#include "vesk_http/post.h"
#include "vesk_types/provider_key.h"

namespace vesk_relate::hosted {
namespace {

RelateError failure_error(const vesk_http::Failure& failure, const Config& config) {
  switch (failure.kind) {
    case vesk_http::FailureKind::Exchange:
      return RelateError::network(
          fmt::format("no reply within {}s \u2014 the model may still have been reasoning", config.timeout_secs));
    case vesk_http::FailureKind::Reach:
      return RelateError::network(fmt::format("could not reach the provider ({})", failure.name));
    case vesk_http::FailureKind::TooLarge:
      return RelateError::protocol(failure.name);
  }
  return RelateError::network(failure.name);
}

RelateError status_error(int status) {
  if (status == 401)
    return RelateError::network(
        "HTTP 401 \u2014 the stored relation key is not an Anthropic key. This tier moved providers; run `veskd "
        "relate-key`");
  return RelateError::network(fmt::format("HTTP {}", status));
}

}  // namespace

std::string request_body(const Config& config, std::string_view prompt, std::string_view prefill) {
  nlohmann::ordered_json body;
  body["max_tokens"] = config.max_tokens;
  body["messages"] = nlohmann::ordered_json::array({
      {{"content", prompt}, {"role", "user"}},
      {{"content", prefill}, {"role", "assistant"}},
  });
  body["model"] = config.model;
  body["temperature"] = 0.0;
  // Text that is not UTF-8 goes out with replacement characters rather than not at all.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::string, RelateError> ask(const Config& config, std::string_view key, std::string_view prompt,
                                            std::string_view prefill) {
  if (vesk_types::has_control_character(key))
    return std::unexpected(RelateError::network(
        "the stored relation key holds a control character and cannot be sent; run `veskd relate-key`"));
  vesk_http::Request request;
  request.url = config.url;
  request.headers = {
      {"x-api-key", std::string(key)},
      {"anthropic-version", "2023-06-01"},
      {"Content-Type", "application/json"},
  };
  request.body = request_body(config, prompt, prefill);
  request.timeout_secs = config.timeout_secs;
  request.max_reply_bytes = kMaxReplyBytes;

  auto reply = vesk_http::post(request);
  if (!reply) return std::unexpected(failure_error(reply.error(), config));
  if (!reply->success()) return std::unexpected(status_error(reply->status));
  return reply_text(reply->body);
}

}  // namespace vesk_relate::hosted
