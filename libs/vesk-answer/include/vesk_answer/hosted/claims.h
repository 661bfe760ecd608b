#pragma once
// Turning the model's claim list into claims that can be trusted: citations must name snippets that
// were sent, and the two readings of an unresolved claim must quote the snippets they cite.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vesk_answer/records.h"
#include "vesk_answer/redact.h"

namespace vesk_answer::hosted {

struct ClaimsFrom {
  std::vector<Claim> claims;
  std::uint64_t miscited = 0;  // citation numbers naming no snippet that was sent
  std::uint64_t dropped = 0;   // claims left out because every citation was such a number
};

// The claims of the model's "claims" array, in its order, with their credentials put back from
// `redacted`. `snippets` are the texts as the answerer received them (before redaction).
ClaimsFrom claims_from(const nlohmann::json& claims, const redact::Redacted& redacted,
                       std::span<const std::string> snippets);

// Two readings of one claim, each quoting word for word a different snippet among the claim's own
// sources; none when either reading fails a test or the two are not distinct.
std::optional<std::pair<Interpretation, Interpretation>> verified_alternatives(
    const nlohmann::json& alternatives, std::span<const std::size_t> sources, const redact::Redacted& redacted,
    std::span<const std::string> snippets);

}  // namespace vesk_answer::hosted
