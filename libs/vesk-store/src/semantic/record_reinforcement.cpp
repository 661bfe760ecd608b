// Reinforcement: more support for the current version, recorded as a transition that changes
// nothing else.

#include "checks.h"
#include "rows.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<std::optional<std::int64_t>> SemanticWrites::record_reinforcement(
    std::string_view stable_key, std::string_view compiler_version, std::span<const vesk_types::SightingId> support,
    std::int64_t now_ms) {
  auto key = semantic_detail::nonempty(stable_key, "stable_key");
  if (!key) return std::unexpected(std::move(key.error()));
  auto compiler = semantic_detail::nonempty(compiler_version, "compiler_version");
  if (!compiler) return std::unexpected(std::move(compiler.error()));

  auto& conn = connection();
  auto tx = conn.transaction();
  if (!tx) return std::unexpected(std::move(tx.error()));
  auto sightings = semantic_detail::live_support(conn, support);
  if (!sightings) return std::unexpected(std::move(sightings.error()));

  auto current = semantic_detail::current_version_id(conn, *key);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current) return std::optional<std::int64_t>{};

  auto transition_id = semantic_detail::insert_transition(conn,
                                                          {.stable_key = *key,
                                                           .kind = semantic_state::TransitionKind::reinforced,
                                                           .prior_state_id = std::nullopt,
                                                           .current_state_id = **current,
                                                           .admission_reason = "admitted_support",
                                                           .compiler_version = *compiler,
                                                           .created_at_ms = now_ms},
                                                          *sightings);
  if (!transition_id) return std::unexpected(std::move(transition_id.error()));
  if (auto r = semantic_detail::insert_state_sources(conn, **current, *sightings, "support", /*or_ignore=*/true); !r) {
    return std::unexpected(std::move(r.error()));
  }

  if (auto r = tx->commit(); !r) return std::unexpected(std::move(r.error()));
  return std::optional<std::int64_t>{*transition_id};
}

}  // namespace vesk_store::detail
