#pragma once
// Semantic state as read back: one current version with its sources, and one recent change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_types/ids.h"

namespace vesk_store::semantic_state {

struct SemanticState {
  std::int64_t id = 0;
  std::string stable_key;
  StateClass state_class = StateClass::event;
  std::optional<vesk_types::NodeId> subject_node_id;
  std::string predicate;
  std::string value;
  Authority authority = Authority::inferred;
  std::int64_t valid_from_ms = 0;
  std::string compiler_version;
  std::optional<std::int64_t> scope_id;
  std::optional<std::int64_t> claim_id;
  EpistemicStatus epistemic_status = EpistemicStatus::supported;
  // Source sightings by role, ascending.
  std::vector<vesk_types::SightingId> support;
  std::vector<vesk_types::SightingId> contradictions;
};

struct SemanticDifferential {
  std::int64_t transition_id = 0;
  std::int64_t state_id = 0;  // the version the transition produced
  std::string stable_key;
  TransitionKind transition_kind = TransitionKind::created;
  StateClass state_class = StateClass::event;
  std::optional<vesk_types::NodeId> subject_node_id;
  std::string predicate;
  std::string value;
  std::int64_t created_at_ms = 0;  // when the transition was recorded
  // The transition's source sightings, and the version's contradicting ones, ascending.
  std::vector<vesk_types::SightingId> sources;
  std::vector<vesk_types::SightingId> contradictions;
};

}  // namespace vesk_store::semantic_state
