// Compiling an entity's lifecycle reading into the semantic state of the subject on its frame.

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vesk_daemon/relations/lifecycle.h"
#include "vesk_store/interjections/frame_subject.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"

namespace vesk_daemon {
namespace {

namespace semantic = vesk_store::semantic_state;
using semantic::StateClass;

// One row per entity kind that has a semantic state: its class, its predicate, and the value a
// resolved reading sets versus the value any other reading sets.
struct KindRow {
  std::string_view kind;
  StateClass state_class;
  std::string_view predicate;
  std::string_view resolved_value;
  std::string_view open_value;
};

// event and outcome set "recorded" for every lifecycle, so a repeat reading of them never resolves
// or reopens anything.
constexpr std::array<KindRow, 6> kKinds = {{
    {"task", StateClass::commitment, "lifecycle", "resolved", "open"},
    {"open_question", StateClass::open_question, "lifecycle", "resolved", "open"},
    {"decision", StateClass::decision, "standing", "reversed", "made"},
    {"blocker", StateClass::blocker, "blocking", "cleared", "active"},
    {"event", StateClass::event, "occurrence", "recorded", "recorded"},
    {"outcome", StateClass::outcome, "occurrence", "recorded", "recorded"},
}};

// Subject types in the order a state prefers them.
constexpr std::array<std::string_view, 4> kAnchorTypes = {"issue", "file", "repo", "project"};

// Picks the frame's subject by type preference, so an issue on the frame wins over a file whatever
// order the store lists them in. A frame with none of these types, or whose subjects can't be
// read, has no anchor, and nothing is compiled.
std::optional<vesk_types::NodeId> anchor_on(vesk_store::Store& store, vesk_types::FrameId frame) {
  const auto subjects = store.anchor_subjects_on_frame(frame);
  if (!subjects) return std::nullopt;
  for (const std::string_view type : kAnchorTypes)
    for (const auto& s : *subjects)
      if (s.node_type == type) return s.node_id;
  return std::nullopt;
}

enum class Action { nothing, create, reinforce, contradict, resolve, reopen };

// Decision rules in order: no current state means create; a state of another class or predicate is
// left alone; the same value reinforces, unless the current authority is observed, which means
// nothing; a different value is a contradiction when the reading is Open or the user asserted the
// current value, and otherwise a resolve or reopen by lifecycle. Example: current task "open",
// observed, with a Resolved reading gives "resolved" ≠ "open", so resolve.
Action decide(const std::optional<semantic::SemanticState>& current, const LifecycleStatement& statement,
              vesk_relate::Lifecycle lifecycle) {
  using semantic::Authority;
  if (!current) return Action::create;
  if (current->state_class != statement.state_class || current->predicate != statement.predicate)
    return Action::nothing;
  if (current->value == statement.value)
    return current->authority == Authority::observed ? Action::nothing : Action::reinforce;
  if (lifecycle == vesk_relate::Lifecycle::Open || current->authority == Authority::user_asserted)
    return Action::contradict;
  return lifecycle == vesk_relate::Lifecycle::Resolved ? Action::resolve : Action::reopen;
}

}  // namespace

// Kinds outside kKinds yield nullopt, which compile_lifecycle_in treats as nothing to compile.
std::optional<LifecycleStatement> lifecycle_statement(std::string_view kind, vesk_relate::Lifecycle lifecycle) {
  for (const KindRow& row : kKinds)
    if (row.kind == kind)
      return LifecycleStatement{row.state_class, row.predicate,
                                lifecycle == vesk_relate::Lifecycle::Resolved ? row.resolved_value : row.open_value};
  return std::nullopt;
}

void compile_lifecycle_in(vesk_store::Store& store, vesk_types::NodeId entity_node, const vesk_relate::Entity& entity,
                          vesk_types::FrameId frame, std::string_view extractor, std::int64_t now_ms) {
  const auto statement = lifecycle_statement(entity.kind, entity.lifecycle);
  if (!statement) return;
  const auto anchor = anchor_on(store, frame);
  if (!anchor) return;
  // One key per kind and anchor, e.g. kind task on anchor 42 gives "state:task:subject:42". Each
  // anchor therefore holds at most one state per kind.
  const std::string key = fmt::format("state:{}:subject:{}", entity.kind, anchor->value);
  auto current = store.current_semantic_state(key);
  // A failed read of the current state is treated as no state, which leads to create.
  const Action action = decide(current ? *current : std::nullopt, *statement, entity.lifecycle);
  if (action == Action::nothing) return;

  // Every recorded fact is backed by one sighting; without one, nothing is recorded.
  const auto sighting = store.semantic_source_sighting(entity_node, frame, extractor, entity.confidence);
  if (!sighting) return;
  if (action == Action::reinforce) {
    (void)store.record_reinforcement(key, kLifecycleCompiler, std::vector{*sighting}, now_ms);
    return;
  }
  const auto captured = store.frame_captured_at(frame);
  semantic::SemanticCandidate candidate;
  candidate.subject_node_id = *anchor;
  candidate.stable_key = key;
  candidate.predicate = statement->predicate;
  candidate.value = statement->value;
  candidate.compiler_version = kLifecycleCompiler;
  candidate.support = {*sighting};
  // Valid from the frame's capture time when it can be read and holds a value, otherwise from
  // now_ms.
  candidate.valid_from_ms = captured && *captured ? **captured : now_ms;
  candidate.authority = semantic::Authority::observed;
  candidate.epistemic_status = semantic::EpistemicStatus::supported;
  candidate.state_class = statement->state_class;
  switch (action) {
    // A contradiction is recorded as a contradicted candidate through its own store call, not as a
    // transition.
    case Action::contradict:
      candidate.epistemic_status = semantic::EpistemicStatus::contradicted;
      (void)store.record_contradiction(candidate, now_ms);
      return;
    case Action::create:
      (void)store.record_semantic_transition(candidate, semantic::TransitionKind::created, now_ms);
      return;
    case Action::resolve:
      (void)store.record_semantic_transition(candidate, semantic::TransitionKind::resolved, now_ms);
      return;
    case Action::reopen:
      (void)store.record_semantic_transition(candidate, semantic::TransitionKind::reopened, now_ms);
      return;
    // Both cases already returned earlier and are listed only so the switch covers every Action.
    case Action::nothing:
    case Action::reinforce:
      return;
  }
}

}  // namespace vesk_daemon
