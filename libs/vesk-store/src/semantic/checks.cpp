// The checks an admission runs before it writes: texts, support and the current version.

#include "checks.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"

namespace vesk_store::semantic_detail {

Error invalid(std::string_view text) { return error::InvalidSemanticState{std::string(text)}; }

Result<std::string_view> nonempty(std::string_view text, std::string_view field) {
  std::string_view trimmed = vesk_base::unicode::trim(text);
  if (trimmed.empty()) return std::unexpected(invalid(fmt::format("semantic state {} is empty", field)));
  return trimmed;
}

Result<CandidateTexts> candidate_texts(const semantic_state::SemanticCandidate& candidate) {
  auto key = VESK_TRY(nonempty(candidate.stable_key, "stable_key"));
  auto predicate = VESK_TRY(nonempty(candidate.predicate, "predicate"));
  auto value = VESK_TRY(nonempty(candidate.value, "value"));
  auto compiler = VESK_TRY(nonempty(candidate.compiler_version, "compiler_version"));
  return CandidateTexts{key, predicate, value, compiler};
}

std::vector<std::int64_t> sorted_unique(std::span<const vesk_types::SightingId> ids) {
  std::vector<std::int64_t> out;
  out.reserve(ids.size());
  for (auto id : ids) out.push_back(id.value);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<std::vector<std::int64_t>> live_support(vesk_sqlite::Connection& conn,
                                               std::span<const vesk_types::SightingId> ids) {
  if (ids.empty()) return std::unexpected(invalid("semantic state has no supporting sighting"));
  auto sorted = sorted_unique(ids);
  for (auto id : sorted) {
    auto found = VESK_TRY(conn.exists("SELECT 1 FROM sightings WHERE id = ?1", id));
    if (!found) return std::unexpected(invalid("semantic state cites a missing sighting"));
  }
  return sorted;
}

Result<std::optional<std::int64_t>> current_version_id(vesk_sqlite::Connection& conn, std::string_view key) {
  auto id = VESK_TRY(
      conn.one<std::int64_t>("SELECT id FROM semantic_states WHERE stable_key = ?1 AND status = 'current'", key));
  return id;
}

Result<std::vector<vesk_types::SightingId>> state_sources(vesk_sqlite::Connection& conn, std::int64_t state_id,
                                                          std::string_view role) {
  auto ids = VESK_TRY(conn.query<std::int64_t>(
      "SELECT sighting_id FROM semantic_state_sources WHERE state_id = ?1 AND role = ?2 ORDER BY sighting_id", state_id,
      role));
  std::vector<vesk_types::SightingId> out;
  out.reserve(ids.size());
  for (auto id : ids) out.push_back(vesk_types::SightingId{id});
  return out;
}

}  // namespace vesk_store::semantic_detail
