#pragma once
// Checks shared by the semantic write operations.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_types/ids.h"

namespace vesk_store::semantic_detail {

// The refusal of a semantic write or of a stored semantic row that cannot be read.
Error invalid(std::string_view text);

// The text without surrounding white space; a blank text is refused naming the field.
Result<std::string_view> nonempty(std::string_view text, std::string_view field);

// The four texts every admission needs, trimmed, each refused when blank, in this order.
struct CandidateTexts {
  std::string_view key;
  std::string_view predicate;
  std::string_view value;
  std::string_view compiler;
};
Result<CandidateTexts> candidate_texts(const semantic_state::SemanticCandidate& candidate);

// The ids ascending, each once.
std::vector<std::int64_t> sorted_unique(std::span<const vesk_types::SightingId> ids);

// The support ids ascending and unique, all of them existing sightings; an empty list is refused.
Result<std::vector<std::int64_t>> live_support(vesk_sqlite::Connection& conn,
                                               std::span<const vesk_types::SightingId> ids);

// The id of the key's current version, if it has one.
Result<std::optional<std::int64_t>> current_version_id(vesk_sqlite::Connection& conn, std::string_view key);

// The 'support' or 'contradiction' sightings of a state version, ascending.
Result<std::vector<vesk_types::SightingId>> state_sources(vesk_sqlite::Connection& conn, std::int64_t state_id,
                                                          std::string_view role);

template <class Tag>
std::optional<std::int64_t> raw(const std::optional<vesk_types::Id<Tag>>& id) {
  if (id) return id->value;
  return std::nullopt;
}

}  // namespace vesk_store::semantic_detail
