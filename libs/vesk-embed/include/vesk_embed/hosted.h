#pragma once
// The hosted label embedder: labels in chunks to the Fireworks embeddings API, one blocking
// request per chunk, vectors reassembled by index. Read-only after construction.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_embed/embedder.h"

namespace vesk_embed::hosted {

// A default-built Config is the only configuration used.
struct Config {
  std::string url = "https://api.fireworks.ai/inference/v1/embeddings";
  std::string model = "accounts/fireworks/models/qwen3-embedding-8b";
  std::string revision = "fireworks-serverless-2026-08";
  std::size_t dim = 4096;           // required length of every vector
  std::uint64_t timeout_secs = 30;  // the whole request of one chunk
  std::size_t chunk = 48;           // labels per request; at least 1
};

// The request body of one chunk: exactly "input" (the labels) and "model", in that order.
std::string request_body(const Config& config, std::span<const std::string> labels);

class Hosted final : public Embedder {
 public:
  // None when the key is blank, or holds a control character (it could not travel in a header).
  // The key is kept untrimmed.
  static std::optional<Hosted> create(Config config, std::string key);

  const Config& config() const noexcept { return config_; }

  std::string_view model() const override { return config_.model; }
  std::string_view revision() const override { return config_.revision; }
  std::size_t dim() const override { return config_.dim; }
  std::string_view normalization() const override { return "none"; }
  // The first failing chunk ends the call: no vectors at all, its error.
  std::expected<std::vector<Vector>, EmbedError> embed(std::span<const std::string> labels) const override;

 private:
  Hosted(Config config, std::string key) : config_(std::move(config)), key_(std::move(key)) {}

  Config config_;
  std::string key_;
};

}  // namespace vesk_embed::hosted
