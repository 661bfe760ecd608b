// The hosted relation extractor: prompt, request and reading of the reply.

#include "vesk_relate/hosted/hosted.h"

#include <fmt/format.h>

#include "prompts.h"
#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_relate/canonical.h"
#include "vesk_relate/hosted/ask.h"
#include "vesk_relate/hosted/parse.h"
#include "vesk_relate/hosted/reply_json.h"
#include "vesk_types/provider_key.h"

namespace vesk_relate::hosted {

// The first insertion point gets kVerbs joined with ", ". The second gets the texts numbered from
// 1, one per line, so the texts "a" and "b" give "1. a\n2. b\n".
std::string relation_prompt(std::span<const vesk_answer::redact::Redacted> texts) {
  std::string verbs;
  for (std::string_view verb : kVerbs) {
    if (!verbs.empty()) verbs.append(", ");
    verbs.append(verb);
  }
  std::string numbered;
  for (std::size_t i = 0; i < texts.size(); ++i)
    fmt::format_to(std::back_inserter(numbered), "{}. {}\n", i + 1, texts[i].text);
  return fill(kRelationPrompt, verbs, numbered);
}

// Refuses a key that is blank or holds a control character, so no Hosted exists with a key that
// could not go into a request header.
std::optional<Hosted> Hosted::create(Config config, std::string key) {
  if (vesk_base::unicode::is_blank(key) || vesk_types::has_control_character(key)) return std::nullopt;
  return Hosted(std::move(config), std::move(key));
}

std::expected<std::string, RelateError> Hosted::call(std::span<const vesk_answer::redact::Redacted> texts) const {
  return ask(config_, key_, relation_prompt(texts), kRelationPrefill);
}

std::expected<Counted, RelateError> Hosted::extract_counted(const Batch& batch) const {
  // An empty batch makes no request and returns a default Counted.
  if (batch.texts().empty()) return Counted{};
  const std::string reply = VESK_TRY(call(batch.texts()));
  // The reply continues the prefill, so glue_prefill puts the opening back unless the reply
  // already starts with {"entities".
  return parse_extraction(glue_prefill(reply, kRelationPrefill, "entities"), config_.min_confidence);
}

std::expected<Extraction, RelateError> Hosted::extract(const Batch& batch) const {
  return VESK_TRY(extract_counted(batch)).first;
}

// Unlike extract_counted, this sends even an empty batch. It returns the raw reply next to the
// extraction and keeps none of the drop counts.
std::expected<std::pair<std::string, Extraction>, RelateError> Hosted::extract_verbose(const Batch& batch) const {
  std::string reply = VESK_TRY(call(batch.texts()));
  Extraction extraction =
      parse_extraction(glue_prefill(reply, kRelationPrefill, "entities"), config_.min_confidence).first;
  return std::pair{std::move(reply), std::move(extraction)};
}

}  // namespace vesk_relate::hosted
