// Admission of a new current version of a stable key, with the claim it rests on.

#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "checks.h"
#include "rows.h"
#include "vesk_base/try.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using semantic_detail::invalid;
using semantic_state::Authority;
using semantic_state::StateClass;
using semantic_state::TransitionKind;

namespace {

// Claims know no belief or policy_signal; such values are claimed as events.
std::string_view claim_class_text(StateClass cls) {
  // For example, belief and policy_signal are claimed as "event", while decision stays "decision".
  switch (cls.value()) {
    case StateClass::belief:
    case StateClass::policy_signal:
      return StateClass(StateClass::event).text();
    default:
      return cls.text();
  }
}

// True only for the exact (claim, sighting, role) row. A sighting recorded on the claim under the
// other role does not count.
Result<bool> is_claim_source(vesk_sqlite::Connection& conn, std::int64_t claim, std::int64_t sighting,
                             std::string_view role) {
  auto found = VESK_TRY(conn.exists(
      "SELECT 1 FROM claim_sources WHERE claim_id = ?1 AND sighting_id = ?2 AND role = ?3", claim, sighting, role));
  return found;
}

// One plain insert per id. An empty list writes nothing.
Result<void> insert_claim_sources(vesk_sqlite::Connection& conn, std::int64_t claim,
                                  const std::vector<std::int64_t>& sightings, std::string_view role) {
  for (auto id : sightings) {
    VESK_TRY(
        conn.execute("INSERT INTO claim_sources (claim_id, sighting_id, role) VALUES (?1, ?2, ?3)", claim, id, role));
  }
  return {};
}

}  // namespace

// Runs, in one transaction, the evidence checks, then the claim, then the supersession of the
// current version, then the new version and its transition. Every refusal returns before the
// commit, so claims inserted earlier in the call are never committed with a refused version.
Result<semantic_state::AdmittedTransition> SemanticWrites::record_semantic_transition(
    const semantic_state::SemanticCandidate& candidate, TransitionKind kind, std::int64_t now_ms) {
  auto texts = VESK_TRY(semantic_detail::candidate_texts(candidate));
  const auto [key, predicate, value, compiler] = texts;

  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  // Support must be non-empty and exist. Contradictions may be empty, but each one given must be
  // an existing sighting.
  auto support = VESK_TRY(semantic_detail::live_support(conn, candidate.support));
  auto contradictions = semantic_detail::sorted_unique(candidate.contradictions);
  for (auto id : contradictions) {
    auto found = VESK_TRY(conn.exists("SELECT 1 FROM sightings WHERE id = ?1", id));
    if (!found) return std::unexpected(invalid("semantic state cites a missing contradiction"));
  }

  auto subject = semantic_detail::raw(candidate.subject_node_id);
  // The 0 is replaced on both branches before the claim id is written into the state row.
  std::int64_t claim_id = 0;
  // A cited claim must exist and list each support sighting as support and each contradiction as
  // contradiction. The claim may list more sightings than the candidate.
  if (candidate.claim_id) {
    claim_id = *candidate.claim_id;
    auto found = VESK_TRY(conn.exists("SELECT 1 FROM claims WHERE id = ?1", claim_id));
    if (!found) return std::unexpected(invalid("semantic state cites a missing claim"));
    for (auto id : support) {
      auto ok = VESK_TRY(is_claim_source(conn, claim_id, id, "support"));
      if (!ok) return std::unexpected(invalid("semantic state support is not support for its claim"));
    }
    for (auto id : contradictions) {
      auto ok = VESK_TRY(is_claim_source(conn, claim_id, id, "contradiction"));
      if (!ok) return std::unexpected(invalid("semantic state contradiction is not recorded on its claim"));
    }
  } else {
    // For example, key "k" at now_ms 5000 gives "semantic:k:5000".
    std::string claim_key = fmt::format("semantic:{}:{}", key, now_ms);
    // The claim takes its class through claim_class_text and its observed time from the
    // candidate's valid_from_ms.
    VESK_TRY(conn.execute(
        "INSERT INTO claims (stable_key, scope_id, claim_class, subject_node_id, predicate, value, authority, "
        "epistemic_status, observed_at_ms, extractor, created_at_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        claim_key, candidate.scope_id, claim_class_text(candidate.state_class), subject, predicate, value,
        candidate.authority.text(), candidate.epistemic_status.text(), candidate.valid_from_ms, compiler, now_ms));
    // Read before the source inserts, which would change the last inserted row id.
    claim_id = conn.last_insert_rowid();
    VESK_TRY(insert_claim_sources(conn, claim_id, support, "support"));
    VESK_TRY(insert_claim_sources(conn, claim_id, contradictions, "contradiction"));
  }

  auto current = VESK_TRY(conn.one<std::tuple<std::int64_t, std::string>>(
      "SELECT id, authority FROM semantic_states WHERE stable_key = ?1 AND status = 'current'", key));
  std::optional<std::int64_t> prior;
  if (current) {
    auto [prior_id, authority_text] = *current;
    auto authority = Authority::parse(authority_text);
    if (!authority) return std::unexpected(invalid("stored semantic authority is unknown"));
    // A user_asserted current version can be replaced only by another user_asserted candidate.
    if (*authority == Authority::user_asserted && candidate.authority != Authority::user_asserted) {
      return std::unexpected(invalid("inferred or observed state cannot supersede user-asserted state"));
    }
    if (kind == TransitionKind::created) {
      return std::unexpected(invalid("existing semantic state cannot be created again"));
    }
    // The old version is closed at the new version's valid_from_ms, not at now_ms, so the two
    // periods meet. Closing it before the insert keeps the key to one 'current' row at every step
    // of the transaction.
    VESK_TRY(conn.execute("UPDATE semantic_states SET status = 'superseded', valid_to_ms = ?2 WHERE id = ?1", prior_id,
                          candidate.valid_from_ms));
    prior = prior_id;
  } else if (kind != TransitionKind::created) {
    return std::unexpected(invalid("first semantic version must use created transition"));
  }

  // The new version is 'current' and points at the cited or newly inserted claim.
  auto state_id = VESK_TRY(semantic_detail::insert_state(
      conn, semantic_detail::state_row_of(candidate, texts, "current", claim_id, now_ms)));
  VESK_TRY(semantic_detail::insert_state_sources(conn, state_id, support, "support"));
  VESK_TRY(semantic_detail::insert_state_sources(conn, state_id, contradictions, "contradiction"));

  // prior is none exactly when the kind is created.
  auto transition_id = VESK_TRY(semantic_detail::insert_transition(conn,
                                                                   {.stable_key = key,
                                                                    .kind = kind,
                                                                    .prior_state_id = prior,
                                                                    .current_state_id = state_id,
                                                                    .admission_reason = "admitted_transition",
                                                                    .compiler_version = compiler,
                                                                    .created_at_ms = now_ms},
                                                                   support));

  VESK_TRY(tx.commit());
  // Returns the superseded version (or none), the new version and the transition, in that order.
  return semantic_state::AdmittedTransition{prior, state_id, transition_id};
}

}  // namespace vesk_store::detail
