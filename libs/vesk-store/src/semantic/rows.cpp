// Writing the rows of a semantic state, its sources and its transition.

#include "rows.h"
#include "vesk_base/try.h"

namespace vesk_store::semantic_detail {

// The four texts come from the trimmed CandidateTexts and not from the candidate's own strings, so
// stored values carry no surrounding white space. The subject id is unwrapped to its raw integer.
StateRow state_row_of(const semantic_state::SemanticCandidate& candidate, const CandidateTexts& texts,
                      std::string_view status, std::optional<std::int64_t> claim_id, std::int64_t now_ms) {
  return {.stable_key = texts.key,
          .state_class = candidate.state_class,
          .subject_node_id = raw(candidate.subject_node_id),
          .predicate = texts.predicate,
          .value = texts.value,
          .status = status,
          .authority = candidate.authority,
          .valid_from_ms = candidate.valid_from_ms,
          .compiler_version = texts.compiler,
          .created_at_ms = now_ms,
          .scope_id = candidate.scope_id,
          .claim_id = claim_id,
          .epistemic_status = candidate.epistemic_status};
}

// Enumerations are stored through text(). The id is read from last_insert_rowid right after the
// insert on the same connection.
Result<std::int64_t> insert_state(vesk_sqlite::Connection& conn, const StateRow& row) {
  VESK_TRY(conn.execute(
      "INSERT INTO semantic_states (stable_key, state_class, subject_node_id, predicate, value, status, authority, "
      "valid_from_ms, compiler_version, created_at_ms, scope_id, claim_id, epistemic_status) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      row.stable_key, row.state_class.text(), row.subject_node_id, row.predicate, row.value, row.status,
      row.authority.text(), row.valid_from_ms, row.compiler_version, row.created_at_ms, row.scope_id, row.claim_id,
      row.epistemic_status.text()));
  return conn.last_insert_rowid();
}

Result<void> insert_state_sources(vesk_sqlite::Connection& conn, std::int64_t state_id,
                                  std::span<const std::int64_t> sightings, std::string_view role, bool or_ignore) {
  // The statement is chosen once for all rows. Only the ignore form tolerates a row that already
  // exists.
  std::string_view sql = or_ignore ? "INSERT OR IGNORE INTO semantic_state_sources (state_id, sighting_id, role) "
                                     "VALUES (?1, ?2, ?3)"
                                   : "INSERT INTO semantic_state_sources (state_id, sighting_id, role) "
                                     "VALUES (?1, ?2, ?3)";
  // An empty span writes nothing and succeeds.
  for (auto sighting : sightings) {
    VESK_TRY(conn.execute(sql, state_id, sighting, role));
  }
  return {};
}

// The transition is inserted first, so its source rows can refer to its id. An empty source span
// leaves a transition with no source rows.
Result<std::int64_t> insert_transition(vesk_sqlite::Connection& conn, const TransitionRow& row,
                                       std::span<const std::int64_t> sources) {
  VESK_TRY(
      conn.execute("INSERT INTO semantic_transitions (stable_key, transition_kind, prior_state_id, current_state_id, "
                   "admission_reason, compiler_version, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                   row.stable_key, row.kind.text(), row.prior_state_id, row.current_state_id, row.admission_reason,
                   row.compiler_version, row.created_at_ms));
  // Captured before the source inserts, which would otherwise change the last inserted row id.
  std::int64_t id = conn.last_insert_rowid();
  for (auto sighting : sources) {
    VESK_TRY(conn.execute("INSERT INTO semantic_transition_sources (transition_id, sighting_id) VALUES (?1, ?2)", id,
                          sighting));
  }
  return id;
}

}  // namespace vesk_store::semantic_detail
