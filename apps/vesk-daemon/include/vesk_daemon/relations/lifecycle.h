#pragma once
// Turning one extracted entity with a lifecycle (task, decision, blocker, event, outcome, open
// question) into a semantic state on the subject its frame is about.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_relate/extraction.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_types/ids.h"

namespace vesk_store {
class Store;
}

namespace vesk_daemon {

// The compiler version stored with lifecycle states.
inline constexpr std::string_view kLifecycleCompiler = "lifecycle-v1";

// What a reading of an entity kind states about its subject.
struct LifecycleStatement {
  vesk_store::semantic_state::StateClass state_class;
  std::string_view predicate;
  std::string_view value;

  friend bool operator==(const LifecycleStatement&, const LifecycleStatement&) = default;
};

// None for a kind that states nothing. Reopened reads as not resolved.
std::optional<LifecycleStatement> lifecycle_statement(std::string_view kind, vesk_relate::Lifecycle lifecycle);

// Records the entity's reading as a new state, a reinforcement, a contradiction or a
// resolved/reopened transition of its subject's state, supported by the entity node's sighting
// on the frame. Never fails: a failed read moves on or ends, a failed write leaves the store as it was.
void compile_lifecycle_in(vesk_store::Store& store, vesk_types::NodeId entity_node, const vesk_relate::Entity& entity,
                          vesk_types::FrameId frame, std::string_view extractor, std::int64_t now_ms);

}  // namespace vesk_daemon
