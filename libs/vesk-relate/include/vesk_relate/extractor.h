#pragma once
// The interface of relation extractors; the daemon shares one, read-only, between threads.

#include <expected>
#include <string_view>
#include <utility>

#include "vesk_relate/batch.h"
#include "vesk_relate/error.h"
#include "vesk_relate/extraction.h"

namespace vesk_relate {

using Counted = std::pair<Extraction, hosted::ParseDrops>;

class RelationExtractor {
 public:
  virtual ~RelationExtractor() = default;

  virtual std::string_view name() const = 0;
  virtual std::expected<Extraction, RelateError> extract(const Batch& batch) const = 0;
  virtual std::expected<Counted, RelateError> extract_counted(const Batch& batch) const = 0;
};

}  // namespace vesk_relate
