#pragma once
// What the semantic compiler proposes for admission, and what an admission produced.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_types/ids.h"

namespace vesk_store::semantic_state {

// The texts are borrowed: they must outlive the call they are passed to. They are trimmed before
// they are checked and stored.
struct SemanticCandidate {
  std::optional<vesk_types::NodeId> subject_node_id;
  std::optional<std::int64_t> scope_id;
  // An existing claim the value rests on; without one, admission writes a claim of its own.
  std::optional<std::int64_t> claim_id;
  std::string_view stable_key;
  std::string_view predicate;
  std::string_view value;
  std::string_view compiler_version;
  // Sightings that support the value, and sightings that disagree with it.
  std::vector<vesk_types::SightingId> support;
  std::vector<vesk_types::SightingId> contradictions;
  // When the value became true (the observation time).
  std::int64_t valid_from_ms = 0;
  Authority authority = Authority::inferred;
  EpistemicStatus epistemic_status = EpistemicStatus::supported;
  StateClass state_class = StateClass::event;
};

struct AdmittedTransition {
  std::optional<std::int64_t> prior_state_id;  // the version it superseded
  std::int64_t state_id = 0;                    // the new current version
  std::int64_t transition_id = 0;

  friend bool operator==(const AdmittedTransition&, const AdmittedTransition&) = default;
};

}  // namespace vesk_store::semantic_state
