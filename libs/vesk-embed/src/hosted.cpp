// The embedding requests, one per chunk of labels.

#include "vesk_embed/hosted.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "chunk_reply.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_http/post.h"
#include "vesk_types/provider_key.h"

namespace vesk_embed::hosted {
namespace {

// The most bytes one number of a vector takes in a reply ("-1.2345678901234567e-05, " is 25),
// and room for the rest of the reply.
constexpr std::size_t kBytesPerNumber = 32;
constexpr std::size_t kReplyOverhead = 1 << 20;

}  // namespace

std::string request_body(const Config& config, std::span<const std::string> labels) {
  nlohmann::ordered_json body;
  body["input"] = labels;
  body["model"] = config.model;
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<Hosted> Hosted::create(Config config, std::string key) {
  if (vesk_base::unicode::is_blank(key) || vesk_types::has_control_character(key)) return std::nullopt;
  return Hosted(std::move(config), std::move(key));
}

std::expected<std::vector<Vector>, EmbedError> Hosted::embed(std::span<const std::string> labels) const {
  std::vector<Vector> vectors;
  const std::size_t chunk = std::max<std::size_t>(config_.chunk, 1);
  for (std::size_t start = 0; start < labels.size(); start += chunk) {
    const auto part = labels.subspan(start, std::min(chunk, labels.size() - start));
    vesk_http::Request request;
    request.url = config_.url;
    request.headers = {{"Authorization", "Bearer " + key_}, {"Content-Type", "application/json"}};
    request.body = request_body(config_, part);
    request.timeout_secs = config_.timeout_secs;
    request.max_reply_bytes = part.size() * config_.dim * kBytesPerNumber + kReplyOverhead;

    auto reply = vesk_http::post(request);
    if (!reply) {
      if (reply.error().kind == vesk_http::FailureKind::TooLarge)
        return std::unexpected(EmbedError::protocol(reply.error().name));
      return std::unexpected(EmbedError::network("could not reach the provider"));
    }
    if (!reply->success()) return std::unexpected(EmbedError::network(fmt::format("HTTP {}", reply->status)));
    std::vector<Vector> answered = VESK_TRY(read_chunk_reply(reply->body, part.size(), config_.dim));
    std::ranges::move(answered, std::back_inserter(vectors));
  }
  return vectors;
}

}  // namespace vesk_embed::hosted
