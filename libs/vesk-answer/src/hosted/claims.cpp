// The model's claim list checked against the snippets that were sent.

#include "vesk_answer/hosted/claims.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

using nlohmann::json;

// The member's text trimmed, with credentials put back; none when the member is not a string.
std::optional<std::string> restored_text(const json& object, std::string_view member,
                                         const redact::Redacted& redacted) {
  // Trimming is done on the redacted text before credentials are restored; an empty string stays
  // empty for the caller to reject.
  const auto it = object.find(member);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return redacted.restore(vesk_base::unicode::trim(it->get_ref<const std::string&>()));
}

// A non-negative JSON integer, as the model writes snippet numbers; none for anything else.
std::optional<std::uint64_t> citation_number(const json& value) {
  // Unsigned and non-negative signed integers pass; floats such as 1.0, negatives, strings and
  // booleans give none.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

std::optional<Interpretation> verified_reading(const json& reading, std::span<const std::size_t> sources,
                                               const redact::Redacted& redacted,
                                               std::span<const std::string> snippets) {
  if (!reading.is_object()) return std::nullopt;
  auto text = restored_text(reading, "text", redacted);
  // Lengths are in bytes after restoring: text 1 to 600, quote 8 to 1000.
  if (!text || text->empty() || text->size() > 600) return std::nullopt;
  auto quote = restored_text(reading, "quote", redacted);
  if (!quote || quote->size() < 8 || quote->size() > 1000) return std::nullopt;
  const auto source = reading.find("source");
  if (source == reading.end()) return std::nullopt;
  const auto number = citation_number(*source);
  // Citations are one-based, so 0 is refused and 3 becomes index 2.
  if (!number || *number < 1) return std::nullopt;
  const std::size_t index = *number - 1;
  // The reading must cite one of the claim's own accepted sources, not merely any snippet sent.
  if (std::ranges::find(sources, index) == sources.end() || index >= snippets.size()) return std::nullopt;
  // The restored quote must occur byte for byte inside the unredacted snippet.
  if (snippets[index].find(*quote) == std::string::npos) return std::nullopt;
  return Interpretation{std::move(*text), std::move(*quote), index};
}

}  // namespace

std::optional<std::pair<Interpretation, Interpretation>> verified_alternatives(
    const json& alternatives, std::span<const std::size_t> sources, const redact::Redacted& redacted,
    std::span<const std::string> snippets) {
  if (!alternatives.is_array() || alternatives.size() != 2) return std::nullopt;
  auto first = verified_reading(alternatives[0], sources, redacted, snippets);
  if (!first) return std::nullopt;
  auto second = verified_reading(alternatives[1], sources, redacted, snippets);
  if (!second) return std::nullopt;
  // Readings that share a source or quote, or differ only in case, spacing and punctuation, are
  // not two readings; the whole pair is refused.
  if (first->source == second->source || first->quote == second->quote ||
      claim_fingerprint(first->text) == claim_fingerprint(second->text))
    return std::nullopt;
  return std::pair{std::move(*first), std::move(*second)};
}

ClaimsFrom claims_from(const json& claims, const redact::Redacted& redacted, std::span<const std::string> snippets) {
  ClaimsFrom out;
  // A non-array claims value yields no claims and zero counts.
  if (!claims.is_array()) return out;
  for (const json& element : claims) {
    if (!element.is_object()) continue;
    auto text = restored_text(element, "text", redacted);
    if (!text || text->empty()) continue;

    Claim claim;
    claim.text = std::move(*text);
    const auto sources = element.find("sources");
    // A claim whose sources are missing, not an array or empty is kept uncited rather than
    // dropped.
    const bool cites = sources != element.end() && sources->is_array() && !sources->empty();
    if (cites) {
      for (const json& cited : *sources) {
        const auto number = citation_number(cited);
        if (!number) continue;  // not a citation at all: not counted
        // With three snippets, sources [1, 4, "x", 0] keep index 0 and count two miscitations;
        // duplicates are kept as given.
        if (*number >= 1 && *number - 1 < snippets.size()) claim.sources.push_back(*number - 1);
        else out.miscited += 1;
      }
      // Dropped also when every entry was a non-number, even though nothing was counted as
      // miscited.
      if (claim.sources.empty()) {
        out.dropped += 1;
        continue;
      }
    }
    if (const auto alternatives = element.find("alternatives"); alternatives != element.end()) {
      // Failed alternatives are discarded and the claim is kept; an uncited claim can never have
      // any, since no reading can name one of its sources.
      if (auto pair = verified_alternatives(*alternatives, claim.sources, redacted, snippets)) {
        claim.alternatives.push_back(std::move(pair->first));
        claim.alternatives.push_back(std::move(pair->second));
      }
    }
    out.claims.push_back(std::move(claim));
  }
  return out;
}

}  // namespace vesk_answer::hosted
