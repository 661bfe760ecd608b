#pragma once
// The hosted relation extractor: the relation prompt over the Messages API client. Holds only its
// settings and key; read-only after construction, so threads may share it.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vesk_answer/redact.h"
#include "vesk_relate/extractor.h"
#include "vesk_relate/hosted/config.h"

namespace vesk_relate::hosted {

// The prefill of a relation request: the reply continues the object after it.
inline constexpr std::string_view kRelationPrefill = "{\"entities\":[";

// The hosted extractor's name, under which its pass marks frames read.
inline constexpr std::string_view kHostedName = "relations-hosted-2";

// The relation prompt with the verb list and the numbered texts (each "N. text\n") in place.
std::string relation_prompt(std::span<const vesk_answer::redact::Redacted> texts);

class Hosted final : public RelationExtractor {
 public:
  // None when the key is blank, or holds a control character (it could not travel in a header).
  // The key is kept untrimmed.
  static std::optional<Hosted> create(Config config, std::string key);

  const Config& config() const noexcept { return config_; }
  const std::string& key() const noexcept { return key_; }

  std::string_view name() const override { return kHostedName; }
  std::expected<Extraction, RelateError> extract(const Batch& batch) const override;
  // An empty batch gives an empty extraction without a request.
  std::expected<Counted, RelateError> extract_counted(const Batch& batch) const override;
  // The raw reply (without the prefill) beside the extraction; a request even for an empty batch.
  std::expected<std::pair<std::string, Extraction>, RelateError> extract_verbose(const Batch& batch) const;

  // The reply text for these texts.
  std::expected<std::string, RelateError> call(std::span<const vesk_answer::redact::Redacted> texts) const;

 private:
  Hosted(Config config, std::string key) : config_(std::move(config)), key_(std::move(key)) {}

  Config config_;
  std::string key_;
};

}  // namespace vesk_relate::hosted
