// Reinforcement: more support for the current version, recorded as a transition that changes
// nothing else.

#include "checks.h"
#include "rows.h"
#include "vesk_base/try.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Gives none, without reaching the commit, when the key has no current version. Otherwise it
// returns the id of the new 'reinforced' transition.
Result<std::optional<std::int64_t>> SemanticWrites::record_reinforcement(
    std::string_view stable_key, std::string_view compiler_version, std::span<const vesk_types::SightingId> support,
    std::int64_t now_ms) {
  // Both texts are trimmed and refused when blank before the connection is used.
  auto key = VESK_TRY(semantic_detail::nonempty(stable_key, "stable_key"));
  auto compiler = VESK_TRY(semantic_detail::nonempty(compiler_version, "compiler_version"));

  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());
  auto sightings = VESK_TRY(semantic_detail::live_support(conn, support));

  auto current = VESK_TRY(semantic_detail::current_version_id(conn, key));
  if (!current) return std::optional<std::int64_t>{};

  // No prior version, because the current version does not change. The transition's sources are
  // all the given sightings, including ones that already supported the version.
  auto transition_id = VESK_TRY(semantic_detail::insert_transition(conn,
                                                                   {.stable_key = key,
                                                                    .kind = semantic_state::TransitionKind::reinforced,
                                                                    .prior_state_id = std::nullopt,
                                                                    .current_state_id = *current,
                                                                    .admission_reason = "admitted_support",
                                                                    .compiler_version = compiler,
                                                                    .created_at_ms = now_ms},
                                                                   sightings));
  // For a version supported by {3}, reinforcing with {3, 5} adds only 5 to the state's support,
  // while the transition lists both.
  VESK_TRY(semantic_detail::insert_state_sources(conn, *current, sightings, "support", /*or_ignore=*/true));

  VESK_TRY(tx.commit());
  return std::optional<std::int64_t>{transition_id};
}

}  // namespace vesk_store::detail
