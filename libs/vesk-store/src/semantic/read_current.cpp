// The current version of a key, and the current versions about one node.

#include <string>
#include <tuple>

#include "checks.h"
#include "vesk_base/try.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using semantic_detail::invalid;
using semantic_state::SemanticState;

// Gives none when the key has no row with status 'current'. Otherwise it returns that row with its
// three enumeration texts parsed back and its support and contradiction sightings read from
// semantic_state_sources.
Result<std::optional<SemanticState>> SemanticReads::current_semantic_state(std::string_view stable_key) {
  auto& conn = connection();
  using Row = std::tuple<std::int64_t, std::string, std::string, std::optional<std::int64_t>, std::string, std::string,
                         std::string, std::int64_t, std::string, std::optional<std::int64_t>,
                         std::optional<std::int64_t>, std::string>;
  auto row = VESK_TRY(
      conn.one<Row>("SELECT id, stable_key, state_class, subject_node_id, predicate, value, authority, valid_from_ms, "
                    "compiler_version, scope_id, claim_id, epistemic_status "
                    "FROM semantic_states WHERE stable_key = ?1 AND status = 'current'",
                    stable_key));
  // A key without a current version is not an error; the empty optional reports it.
  if (!row) return std::optional<SemanticState>{};
  auto& [id, key, cls_text, subject, predicate, value, authority_text, valid_from, compiler, scope, claim,
         status_text] = *row;

  // A stored text that no longer parses fails the whole read rather than yielding a state with a
  // guessed value.
  auto cls = semantic_state::StateClass::parse(cls_text);
  if (!cls) return std::unexpected(invalid("stored semantic state class is unknown"));
  auto authority = semantic_state::Authority::parse(authority_text);
  if (!authority) return std::unexpected(invalid("stored semantic authority is unknown"));
  auto status = semantic_state::EpistemicStatus::parse(status_text);
  if (!status) return std::unexpected(invalid("stored semantic epistemic status is unknown"));

  // Both lists are read by role. Because record_reinforcement adds its sightings to the current
  // version's support, the support list includes sightings from every later reinforcement.
  auto support = VESK_TRY(semantic_detail::state_sources(conn, id, "support"));
  auto contradictions = VESK_TRY(semantic_detail::state_sources(conn, id, "contradiction"));

  // A null subject column becomes no NodeId, and a present one is wrapped.
  SemanticState state{
      .id = id,
      .stable_key = std::move(key),
      .state_class = *cls,
      .subject_node_id = subject ? std::optional(vesk_types::NodeId{*subject}) : std::nullopt,
      .predicate = std::move(predicate),
      .value = std::move(value),
      .authority = *authority,
      .valid_from_ms = valid_from,
      .compiler_version = std::move(compiler),
      .scope_id = scope,
      .claim_id = claim,
      .epistemic_status = *status,
      .support = std::move(support),
      .contradictions = std::move(contradictions),
  };
  return std::optional<SemanticState>(std::move(state));
}

// Keys are found by subject and current status, newest valid_from_ms first with the higher id
// breaking ties. Each key is then reread in full, and the result keeps that order.
Result<std::vector<SemanticState>> SemanticReads::current_semantic_states_for_node(vesk_types::NodeId node) {
  auto keys = VESK_TRY(connection().query<std::string>(
      "SELECT stable_key FROM semantic_states WHERE subject_node_id = ?1 AND status = 'current' "
      "ORDER BY valid_from_ms DESC, id DESC",
      node.value));
  // At most one state per key, so the key count bounds the size.
  std::vector<SemanticState> states;
  states.reserve(keys.size());
  for (const auto& key : keys) {
    auto state = VESK_TRY(current_semantic_state(key));
    // A version that went between the two reads is simply no longer current.
    if (state) states.push_back(std::move(*state));
  }
  return states;
}

}  // namespace vesk_store::detail
