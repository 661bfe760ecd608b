#pragma once
// Inserts of the semantic tables shared by admission, held contradictions and reinforcement.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "checks.h"
#include "vesk_sqlite/connection.h"
#include "vesk_store/error.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_store::semantic_detail {

struct StateRow {
  std::string_view stable_key;
  semantic_state::StateClass state_class;
  std::optional<std::int64_t> subject_node_id;
  std::string_view predicate;
  std::string_view value;
  std::string_view status;
  semantic_state::Authority authority;
  std::int64_t valid_from_ms = 0;
  std::string_view compiler_version;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> scope_id;
  std::optional<std::int64_t> claim_id;
  semantic_state::EpistemicStatus epistemic_status;
};

// The version row of a candidate whose texts were checked; the caller decides its status and claim.
// The row's texts point into `texts`.
StateRow state_row_of(const semantic_state::SemanticCandidate& candidate, const CandidateTexts& texts,
                      std::string_view status, std::optional<std::int64_t> claim_id, std::int64_t now_ms);

// Gives the new version's id.
Result<std::int64_t> insert_state(vesk_sqlite::Connection& conn, const StateRow& row);

// One (state, sighting, role) row per id; `or_ignore` leaves rows that exist already alone.
Result<void> insert_state_sources(vesk_sqlite::Connection& conn, std::int64_t state_id,
                                  std::span<const std::int64_t> sightings, std::string_view role,
                                  bool or_ignore = false);

struct TransitionRow {
  std::string_view stable_key;
  semantic_state::TransitionKind kind;
  std::optional<std::int64_t> prior_state_id;
  std::int64_t current_state_id = 0;
  std::string_view admission_reason;
  std::string_view compiler_version;
  std::int64_t created_at_ms = 0;
};

// Inserts the transition and one source row per sighting; gives the transition's id.
Result<std::int64_t> insert_transition(vesk_sqlite::Connection& conn, const TransitionRow& row,
                                       std::span<const std::int64_t> sources);

}  // namespace vesk_store::semantic_detail
