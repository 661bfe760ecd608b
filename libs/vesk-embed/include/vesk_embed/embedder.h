#pragma once
// The interface of label embedders; the daemon shares one, read-only, between threads.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_embed/error.h"

namespace vesk_embed {

using Vector = std::vector<float>;

class Embedder {
 public:
  virtual ~Embedder() = default;

  virtual std::string_view model() const = 0;
  virtual std::string_view revision() const = 0;
  virtual std::size_t dim() const = 0;
  virtual std::string_view normalization() const = 0;
  // One vector per label, in input order.
  virtual std::expected<std::vector<Vector>, EmbedError> embed(std::span<const std::string> labels) const = 0;
};

}  // namespace vesk_embed
