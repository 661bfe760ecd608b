// A held contradiction: the disagreeing value is kept as a 'contradicted' version beside the
// current one, which stays current.

#include "checks.h"
#include "rows.h"
#include "vesk_base/try.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Gives none when the key has no current version, in which case no row is written and the commit
// is never reached. Otherwise it returns the id of a 'contradicted' transition from the current
// version to a new 'contradicted' row. The current version's status is left untouched.
Result<std::optional<std::int64_t>> SemanticWrites::record_contradiction(
    const semantic_state::SemanticCandidate& candidate, std::int64_t now_ms) {
  auto texts = VESK_TRY(semantic_detail::candidate_texts(candidate));
  const auto [key, predicate, value, compiler] = texts;

  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());
  // Support is checked before the current version is looked up. An empty or missing support list
  // is therefore refused even for a key with no current version.
  auto support = VESK_TRY(semantic_detail::live_support(conn, candidate.support));

  auto prior = VESK_TRY(semantic_detail::current_version_id(conn, key));
  if (!prior) return std::optional<std::int64_t>{};

  // The evidence for the disagreeing value supports this row and so keeps it alive.
  auto state_id = VESK_TRY(semantic_detail::insert_state(
      conn, semantic_detail::state_row_of(candidate, texts, "contradicted", std::nullopt, now_ms)));
  // The new row's support comes from the candidate's support only. Its contradictions and claim
  // stay empty.
  VESK_TRY(semantic_detail::insert_state_sources(conn, state_id, support, "support"));
  // prior_state_id is the still-current version and current_state_id the held row, so the read of
  // differentials joins to the contradicted row.
  auto transition_id =
      VESK_TRY(semantic_detail::insert_transition(conn,
                                                  {.stable_key = key,
                                                   .kind = semantic_state::TransitionKind::contradicted,
                                                   .prior_state_id = *prior,
                                                   .current_state_id = state_id,
                                                   .admission_reason = "held_contradiction",
                                                   .compiler_version = compiler,
                                                   .created_at_ms = now_ms},
                                                  support));

  VESK_TRY(tx.commit());
  return std::optional<std::int64_t>{transition_id};
}

}  // namespace vesk_store::detail
