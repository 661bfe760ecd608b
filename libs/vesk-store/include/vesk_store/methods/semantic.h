#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Semantic state: admitting versions of a fact about the user's work, reading them back, and the
// work scopes and row references that contexts are compiled against.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::semantic_state {
struct AdmittedTransition;
struct SemanticCandidate;
struct SemanticDifferential;
struct SemanticState;
class TransitionKind;
}  // namespace vesk_store::semantic_state

namespace vesk_store::context {
enum class ContextReferenceKind : std::uint8_t;
struct NewWorkScope;
struct WorkScope;
}  // namespace vesk_store::context

namespace vesk_store::detail {

class SemanticReads {
 public:
  // The current version of the key (matched exactly, untrimmed) with its sources.
  Result<std::optional<semantic_state::SemanticState>> current_semantic_state(std::string_view stable_key);

  // The current versions about a node, newest valid_from_ms first.
  Result<std::vector<semantic_state::SemanticState>> current_semantic_states_for_node(vesk_types::NodeId node);

  // The newest transition of each key when it was recorded at or after since_ms and is of one of
  // the kinds (an empty list: any kind); newest first, at most min(limit, 64).
  Result<std::vector<semantic_state::SemanticDifferential>> recent_semantic_differentials_of_kind(
      std::int64_t since_ms, std::size_t limit, std::span<const semantic_state::TransitionKind> kinds);

  // Every transition id, for the delivery database to reconcile its receipts against.
  Result<std::unordered_set<std::int64_t>> semantic_transition_ids();

  // The scope whose key equals the text exactly.
  Result<std::optional<context::WorkScope>> work_scope(std::string_view stable_key);

  // Whether the referenced row still exists.
  Result<bool> context_reference_exists(context::ContextReferenceKind kind, std::int64_t id);

 protected:
  SemanticReads() = default;
  ~SemanticReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class SemanticWrites {
 public:
  // ---- admission (each call is one transaction; a refusal writes nothing) ----

  // Admits the candidate as its key's new current version, superseding the current one. `kind`
  // must be created exactly when the key has no current version. Without a claim id a claim is
  // written for the candidate. A user-asserted current version yields only to another.
  Result<semantic_state::AdmittedTransition> record_semantic_transition(
      const semantic_state::SemanticCandidate& candidate, semantic_state::TransitionKind kind, std::int64_t now_ms);

  // Records a disagreeing value beside the current version, which stays current. None, with
  // nothing written, when the key has no current version.
  Result<std::optional<std::int64_t>> record_contradiction(const semantic_state::SemanticCandidate& candidate,
                                                           std::int64_t now_ms);

  // Adds support to the current version with a reinforced transition. None, with nothing
  // written, when the key has no current version.
  Result<std::optional<std::int64_t>> record_reinforcement(std::string_view stable_key,
                                                           std::string_view compiler_version,
                                                           std::span<const vesk_types::SightingId> support,
                                                           std::int64_t now_ms);

  // The sighting of the node on the frame that anchors a state: the oldest existing one, or a new
  // 'ocr' sighting at the frame's capture time.
  Result<vesk_types::SightingId> semantic_source_sighting(vesk_types::NodeId node, vesk_types::FrameId frame,
                                                          std::string_view extractor, double confidence);

  // ---- work scopes ----

  // Creates the scope of the trimmed key, or widens the stored one (given values win, absent ones
  // never erase; specificity is then recomputed). Gives the scope's id.
  Result<std::int64_t> upsert_work_scope(const context::NewWorkScope& scope, std::int64_t now_ms);

 protected:
  SemanticWrites() = default;
  ~SemanticWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
