// Admission of semantic state versions: validation, supersession, user authority, the claim an
// admission writes, held contradictions, reinforcement and the anchoring sighting.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "semantic_fixture.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/specificity.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_store::semantic_testing {
namespace {

using semantic_state::AdmittedTransition;
using semantic_state::Authority;
using semantic_state::EpistemicStatus;
using semantic_state::SemanticCandidate;
using semantic_state::StateClass;
using semantic_state::TransitionKind;

// Every test starts from this valid candidate and changes one thing. It targets subject node 1 and
// key "task:1:lifecycle", is supported only by sighting 1, and is valid from 1000. The tests rely
// on sightings 1 to 4 existing and ids such as 40, 42, 50, 98 and 99 not existing.
SemanticCandidate open_commitment() {
  SemanticCandidate c;
  c.subject_node_id = NodeId{1};
  c.stable_key = "task:1:lifecycle";
  c.predicate = "lifecycle";
  c.value = "open";
  c.compiler_version = "lifecycle-v1";
  c.support = {SightingId{1}};
  c.valid_from_ms = 1000;
  c.authority = Authority::observed;
  c.epistemic_status = EpistemicStatus::supported;
  c.state_class = StateClass::commitment;
  return c;
}

// The helpers in this class come from SemanticFixture, which is built fresh for each test.
class SemanticAdmission : public SemanticFixture {
 protected:
  // Admits a candidate and expects success, printing the error message if it fails. On failure it
  // returns a default AdmittedTransition, so the test keeps going with default ids instead of
  // reading an empty result.
  AdmittedTransition admit(const SemanticCandidate& c, TransitionKind kind, std::int64_t now = kNow) {
    auto r = store().record_semantic_transition(c, kind, now);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    return r.value_or(AdmittedTransition{});
  }
};

// Every refusal must return InvalidSemanticState with its exact message and leave the footprint
// unchanged, so no partial row survives. The cases also fix the order of checks: stable_key is
// reported before predicate when both are blank. Blank also covers tab, newline and the
// ideographic space U+3000, not only ASCII spaces.
TEST_F(SemanticAdmission, RefusalsNameTheFaultAndWriteNothing) {
  struct Case {
    std::string_view name;
    std::function<void(SemanticCandidate&)> change;
    // Most cases use created, so the validation error is hit before the transition-kind rules.
    TransitionKind kind = TransitionKind::created;
    std::string_view message;
    bool with_current = false;  // admit open_commitment() first
  };
  // Sighting 2 supports claim 1 and sighting 4 contradicts it; sighting 3 is on it as neither.
  const std::vector<Case> cases = {
      {"blank stable key", [](auto& c) { c.stable_key = " \t\n"; }, TransitionKind::created,
       "invalid semantic state: semantic state stable_key is empty"},
      {"blank predicate", [](auto& c) { c.predicate = "  "; }, TransitionKind::created,
       "invalid semantic state: semantic state predicate is empty"},
      {"empty value", [](auto& c) { c.value = ""; }, TransitionKind::created,
       "invalid semantic state: semantic state value is empty"},
      {"blank compiler version", [](auto& c) { c.compiler_version = "\u3000"; }, TransitionKind::created,
       "invalid semantic state: semantic state compiler_version is empty"},
      {"key checked before predicate", [](auto& c) { c.stable_key = ""; c.predicate = ""; },
       TransitionKind::created, "invalid semantic state: semantic state stable_key is empty"},
      {"no support", [](auto& c) { c.support.clear(); }, TransitionKind::created,
       "invalid semantic state: semantic state has no supporting sighting"},
      {"missing support", [](auto& c) { c.support = {SightingId{99}, SightingId{1}}; }, TransitionKind::created,
       "invalid semantic state: semantic state cites a missing sighting"},
      {"missing contradiction", [](auto& c) { c.contradictions = {SightingId{4}, SightingId{98}}; },
       TransitionKind::created, "invalid semantic state: semantic state cites a missing contradiction"},
      {"missing claim", [](auto& c) { c.claim_id = 77; }, TransitionKind::created,
       "invalid semantic state: semantic state cites a missing claim"},
      {"support not on the claim", [](auto& c) { c.claim_id = 1; c.support = {SightingId{2}, SightingId{3}}; },
       TransitionKind::created, "invalid semantic state: semantic state support is not support for its claim"},
      {"support that is the claim's contradiction", [](auto& c) { c.claim_id = 1; c.support = {SightingId{4}}; },
       TransitionKind::created, "invalid semantic state: semantic state support is not support for its claim"},
      {"contradiction not on the claim",
       [](auto& c) { c.claim_id = 1; c.support = {SightingId{2}}; c.contradictions = {SightingId{3}}; },
       TransitionKind::created, "invalid semantic state: semantic state contradiction is not recorded on its claim"},
      {"first version not created", [](auto&) {}, TransitionKind::advanced,
       "invalid semantic state: first semantic version must use created transition"},
      {"created again", [](auto& c) { c.value = "resolved"; }, TransitionKind::created,
       "invalid semantic state: existing semantic state cannot be created again", true},
  };
  // Each case runs on its own reset world, so state written by one case cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    reset_world();
    // Claim 1 is inserted with a fixed id so that cases can cite it. Its claim_sources rows are
    // (claim, sighting, role): sighting 2 as support and sighting 4 as contradiction.
    exec("INSERT INTO claims (id, stable_key, claim_class, predicate, value, authority, epistemic_status, "
         "observed_at_ms, extractor, created_at_ms) VALUES (1, 'k', 'commitment', 'lifecycle', 'open', "
         "'observed', 'supported', 0, 'x', 0);"
         "INSERT INTO claim_sources VALUES (1, 2, 'support'), (1, 4, 'contradiction');");
    // Only the "created again" case needs an existing current version for its key.
    if (c.with_current) admit(open_commitment(), TransitionKind::created);
    std::string before = footprint();
    SemanticCandidate candidate = open_commitment();
    c.change(candidate);
    // Refusal is decided by validation, not by the timestamp; kNow + 5 simply differs from any
    // time already written.
    auto r = store().record_semantic_transition(candidate, c.kind, kNow + 5);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<error::InvalidSemanticState>());
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(footprint(), before);
  }
}

// Trims surrounding whitespace from key, predicate, value and compiler_version before storing
// them. Repeated sighting ids are collapsed. An empty scope_id is stored as NULL, which the query
// shows as '-'. With no claim_id given, a new claim is written and linked to the state.
TEST_F(SemanticAdmission, CreatedVersionWithItsClaimAndSources) {
  SemanticCandidate c = open_commitment();
  c.stable_key = "  task:1:lifecycle \n";
  c.predicate = " lifecycle";
  c.value = "open ";
  c.compiler_version = "\tlifecycle-v1";
  c.scope_id = std::nullopt;
  // Support {2, 1, 2} should store sightings 1 and 2 once each.
  c.support = {SightingId{2}, SightingId{1}, SightingId{2}};
  c.contradictions = {SightingId{4}, SightingId{3}, SightingId{4}};
  c.epistemic_status = EpistemicStatus::weakly_supported;

  AdmittedTransition t = admit(c, TransitionKind::created, kNow);
  // A created version has no prior state.
  EXPECT_EQ(t.prior_state_id, std::nullopt);

  // For the created state, valid_from is the candidate's 1000 and created_at is the admission
  // time. status is 'current', valid_to is NULL, and claim_id is the claim just written, found as
  // the largest claims id.
  EXPECT_EQ(text(fmt::format("SELECT stable_key || '|' || state_class || '|' || subject_node_id || '|' || predicate || "
                             "'|' || value || '|' || status || '|' || authority || '|' || valid_from_ms || '|' || "
                             "coalesce(valid_to_ms, '-') || '|' || compiler_version || '|' || created_at_ms || '|' || "
                             "coalesce(scope_id, '-') || '|' || claim_id || '|' || epistemic_status "
                             "FROM semantic_states WHERE id = {}",
                             t.state_id)),
            fmt::format("task:1:lifecycle|commitment|1|lifecycle|open|current|observed|1000|-|lifecycle-v1|{}|-|{}|"
                        "weakly_supported",
                        kNow, scalar("SELECT max(id) FROM claims")));
  // Duplicate ids give one row each, in both roles.
  EXPECT_EQ(text(fmt::format("SELECT group_concat(sighting_id || role, ',') FROM (SELECT * FROM semantic_state_sources "
                             "WHERE state_id = {} ORDER BY role DESC, sighting_id)",
                             t.state_id)),
            "1support,2support,3contradiction,4contradiction");
  // admission_reason is "admitted_transition" for an ordinary admission. Reinforcement and held
  // contradictions write other reasons.
  EXPECT_EQ(text(fmt::format("SELECT stable_key || '|' || transition_kind || '|' || coalesce(prior_state_id, '-') || "
                             "'|' || current_state_id || '|' || admission_reason || '|' || compiler_version || '|' || "
                             "created_at_ms FROM semantic_transitions WHERE id = {}",
                             t.transition_id)),
            fmt::format("task:1:lifecycle|created|-|{}|admitted_transition|lifecycle-v1|{}", t.state_id, kNow));
  // Contradictions are not sources of the transition.
  EXPECT_EQ(text(fmt::format("SELECT group_concat(sighting_id, ',') FROM (SELECT sighting_id FROM "
                             "semantic_transition_sources WHERE transition_id = {} ORDER BY sighting_id)",
                             t.transition_id)),
            "1,2");
  // The claim written for the candidate mirrors the state and its sources.
  EXPECT_EQ(text("SELECT stable_key || '|' || coalesce(scope_id, '-') || '|' || claim_class || '|' || subject_node_id "
                 "|| '|' || predicate || '|' || value || '|' || authority || '|' || epistemic_status || '|' || "
                 "observed_at_ms || '|' || extractor || '|' || created_at_ms FROM claims"),
            fmt::format("semantic:task:1:lifecycle:{}|-|commitment|1|lifecycle|open|observed|weakly_supported|1000|"
                        "lifecycle-v1|{}",
                        kNow, kNow));
  // The new claim gets both support and contradiction rows, deduplicated like the state's sources.
  EXPECT_EQ(text("SELECT group_concat(sighting_id || role, ',') FROM (SELECT * FROM claim_sources "
                 "ORDER BY role DESC, sighting_id)"),
            "1support,2support,3contradiction,4contradiction");
}

// Most state classes keep their own name as the claim class, but belief and policy_signal are
// written as "event".
TEST_F(SemanticAdmission, ClaimClassOfEachStateClass) {
  struct Case {
    StateClass state;
    std::string_view claim;
  };
  const std::vector<Case> cases = {
      {StateClass::event, "event"},         {StateClass::decision, "decision"},
      {StateClass::belief, "event"},        {StateClass::commitment, "commitment"},
      {StateClass::blocker, "blocker"},     {StateClass::open_question, "open_question"},
      {StateClass::outcome, "outcome"},     {StateClass::policy_signal, "event"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state.text()));
    // Each class needs an empty world; otherwise its second admission for the same key would be
    // refused as created again.
    reset_world();
    SemanticCandidate candidate = open_commitment();
    candidate.state_class = c.state;
    AdmittedTransition t = admit(candidate, TransitionKind::created);
    EXPECT_EQ(text("SELECT claim_class FROM claims"), c.claim);
    EXPECT_EQ(text(fmt::format("SELECT state_class FROM semantic_states WHERE id = {}", t.state_id)), c.state.text());
  }
}

// When claim_id is given and valid, the state links to that claim and no new claim is written.
// Support {2, 1} must be support rows of claim 7, and contradiction 4 must be one of its
// contradiction rows.
TEST_F(SemanticAdmission, GivenClaimIsUsedAndNoClaimIsWritten) {
  exec("INSERT INTO claims (id, stable_key, claim_class, predicate, value, authority, epistemic_status, "
       "observed_at_ms, extractor, created_at_ms) VALUES (7, 'k', 'commitment', 'lifecycle', 'open', "
       "'observed', 'supported', 0, 'x', 0);"
       "INSERT INTO claim_sources VALUES (7, 1, 'support'), (7, 2, 'support'), (7, 4, 'contradiction');");
  SemanticCandidate c = open_commitment();
  c.claim_id = 7;
  c.support = {SightingId{2}, SightingId{1}};
  c.contradictions = {SightingId{4}};
  AdmittedTransition t = admit(c, TransitionKind::created);
  EXPECT_EQ(scalar("SELECT count(*) FROM claims"), 1);
  EXPECT_EQ(scalar(fmt::format("SELECT claim_id FROM semantic_states WHERE id = {}", t.state_id)), 7);
}

// The new version supersedes the current one. The old row becomes 'superseded' with valid_to_ms
// set to the new valid_from_ms (2500), and the transition records the old id as its prior. The
// loop then admits the same candidate seven more times, each superseding the last. That leaves 1 +
// 7 = 8 superseded rows and one current row. All seven reuse kNow + 2, so their claims share one
// stable_key, which is allowed because claims has no unique key on it.
TEST_F(SemanticAdmission, ChangeSupersedesTheCurrentVersion) {
  AdmittedTransition first = admit(open_commitment(), TransitionKind::created, kNow);
  SemanticCandidate resolved = open_commitment();
  resolved.value = "resolved";
  resolved.valid_from_ms = 2500;
  resolved.support = {SightingId{2}};
  AdmittedTransition second = admit(resolved, TransitionKind::resolved, kNow + 1);

  EXPECT_EQ(second.prior_state_id, first.state_id);
  EXPECT_NE(second.state_id, first.state_id);
  EXPECT_EQ(text("SELECT group_concat(id || ':' || status || ':' || coalesce(valid_to_ms, '-'), ',') "
                 "FROM (SELECT * FROM semantic_states ORDER BY id)"),
            fmt::format("{}:superseded:2500,{}:current:-", first.state_id, second.state_id));
  EXPECT_EQ(text(fmt::format("SELECT transition_kind || ':' || prior_state_id FROM semantic_transitions WHERE id = {}",
                             second.transition_id)),
            fmt::format("resolved:{}", first.state_id));
  // Each admission without a claim id writes a claim of its own, keyed by the admission time.
  EXPECT_EQ(text("SELECT group_concat(stable_key, ',') FROM (SELECT stable_key FROM claims ORDER BY id)"),
            fmt::format("semantic:task:1:lifecycle:{},semantic:task:1:lifecycle:{}", kNow, kNow + 1));

  // Any kind other than created moves the key on; the kind is only recorded.
  for (TransitionKind kind : {TransitionKind::reinforced, TransitionKind::advanced, TransitionKind::blocked,
                              TransitionKind::reopened, TransitionKind::invalidated, TransitionKind::superseded,
                              TransitionKind::contradicted}) {
    SCOPED_TRACE(std::string(kind.text()));
    // valid_from stays 2500 on every round, so a superseded row may end at the same instant it
    // began; only an earlier start is refused, as the next test shows.
    admit(resolved, kind, kNow + 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states WHERE status = 'current'"), 1);
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states WHERE status = 'superseded'"), 8);
}

// The backdated start is rejected by the database rather than by validation, so the error is
// Sqlite. The footprint check proves that the claim and sources written earlier in the same call
// were rolled back too.
TEST_F(SemanticAdmission, BackdatedChangeIsRolledBackWhole) {
  AdmittedTransition first = admit(open_commitment(), TransitionKind::created);
  std::string before = footprint();
  SemanticCandidate earlier = open_commitment();
  earlier.value = "resolved";
  earlier.valid_from_ms = 999;  // before the current version's valid_from_ms: the superseded row would end before it began
  auto r = store().record_semantic_transition(earlier, TransitionKind::resolved, kNow + 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<error::Sqlite>()) << r.error().debug();
  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(scalar("SELECT id FROM semantic_states WHERE status = 'current'"), first.state_id);
}

// A current user-asserted version can be replaced only by another user-asserted candidate.
// Observed and inferred candidates are refused whatever the transition kind.
TEST_F(SemanticAdmission, UserAssertedVersionYieldsOnlyToTheUser) {
  SemanticCandidate mine = open_commitment();
  mine.authority = Authority::user_asserted;
  AdmittedTransition asserted = admit(mine, TransitionKind::created);

  for (Authority other : {Authority::observed, Authority::inferred}) {
    SCOPED_TRACE(std::string(other.text()));
    SemanticCandidate c = open_commitment();
    c.value = "resolved";
    c.authority = other;
    std::string before = footprint();
    auto r = store().record_semantic_transition(c, TransitionKind::resolved, kNow + 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "invalid semantic state: inferred or observed state cannot supersede user-asserted state");
    EXPECT_EQ(footprint(), before);
    // The authority check comes before the created check.
    auto again = store().record_semantic_transition(c, TransitionKind::created, kNow + 1);
    EXPECT_EQ(message_of(again),
              "invalid semantic state: inferred or observed state cannot supersede user-asserted state");
  }

  SemanticCandidate changed_mind = mine;
  changed_mind.value = "resolved";
  // changed_mind is a copy of mine, so it keeps user_asserted authority and is admitted over the
  // asserted version.
  AdmittedTransition t = admit(changed_mind, TransitionKind::resolved, kNow + 2);
  EXPECT_EQ(t.prior_state_id, asserted.state_id);

  // Once a user assertion is superseded by another, an observed value still cannot move it.
  SemanticCandidate observed = open_commitment();
  EXPECT_FALSE(store().record_semantic_transition(observed, TransitionKind::reopened, kNow + 3).has_value());
}

// An observed current version can be replaced by an inferred one, so observed has no protection of
// its own.
TEST_F(SemanticAdmission, ObservedVersionYieldsToAnyAuthority) {
  admit(open_commitment(), TransitionKind::created);
  SemanticCandidate inferred = open_commitment();
  inferred.authority = Authority::inferred;
  inferred.value = "resolved";
  AdmittedTransition t = admit(inferred, TransitionKind::resolved, kNow + 1);
  EXPECT_TRUE(t.prior_state_id.has_value());
}

// Deleting sighting 1, the only support, removes the state, its transition and its claim, through
// the foreign-key cascades and the support triggers in the schema. The key is then empty again, so
// the next version must use created. semantic_states uses AUTOINCREMENT, so the new id is larger
// than the deleted one.
TEST_F(SemanticAdmission, ForgettingTheLastSupportEmptiesTheKey) {
  AdmittedTransition first = admit(open_commitment(), TransitionKind::created);
  exec("DELETE FROM sightings WHERE id = 1");
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_transitions"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM claims"), 0);
  SemanticCandidate c = open_commitment();
  c.support = {SightingId{2}};
  EXPECT_EQ(message_of(store().record_semantic_transition(c, TransitionKind::resolved, kNow + 1)),
            "invalid semantic state: first semantic version must use created transition");
  AdmittedTransition again = admit(c, TransitionKind::created, kNow + 1);
  EXPECT_EQ(again.prior_state_id, std::nullopt);
  EXPECT_GT(again.state_id, first.state_id);
}

TEST_F(SemanticAdmission, HeldContradictionKeepsTheCurrentVersion) {
  // record_contradiction returns a result holding an optional transition id. An empty optional
  // means there was no current version to contradict.
  SemanticCandidate disagreeing = open_commitment();
  disagreeing.value = "resolved";
  disagreeing.support = {SightingId{4}, SightingId{2}, SightingId{4}};
  disagreeing.epistemic_status = EpistemicStatus::contradicted;
  // The held contradiction ignores claim_id and contradictions, so an unknown claim and a missing
  // sighting pass here without error.
  disagreeing.claim_id = 12345;                  // not used
  disagreeing.contradictions = {SightingId{99}};  // not used

  // Without a current version nothing is written.
  std::string empty = footprint();
  auto none = store().record_contradiction(disagreeing, kNow);
  ASSERT_TRUE(none.has_value()) << message_of(none);
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(footprint(), empty);

  // The contradicting version is stored beside the current one: its status is 'contradicted', it
  // has no claim, and its created_at is the call time. A 'contradicted' transition has the current
  // version as its prior and the contradicting row as its current_state_id, while the current
  // version stays current.
  AdmittedTransition current = admit(open_commitment(), TransitionKind::created);
  auto held = store().record_contradiction(disagreeing, kNow + 1);
  ASSERT_TRUE(held.has_value()) << message_of(held);
  ASSERT_TRUE(held->has_value());

  EXPECT_EQ(scalar("SELECT id FROM semantic_states WHERE status = 'current'"), current.state_id);
  EXPECT_EQ(text("SELECT value || '|' || status || '|' || epistemic_status || '|' || coalesce(claim_id, '-') || '|' || "
                 "created_at_ms FROM semantic_states WHERE status = 'contradicted'"),
            fmt::format("resolved|contradicted|contradicted|-|{}", kNow + 1));
  EXPECT_EQ(text(fmt::format("SELECT transition_kind || '|' || prior_state_id || '|' || admission_reason || '|' || "
                             "(SELECT status FROM semantic_states WHERE id = current_state_id) "
                             "FROM semantic_transitions WHERE id = {}",
                             **held)),
            fmt::format("contradicted|{}|held_contradiction|contradicted", current.state_id));
  // Duplicates are collapsed, and every cited sighting is stored as support of the contradicting
  // row, including sighting 4, which contradicts claim 1.
  EXPECT_EQ(text("SELECT group_concat(sighting_id || role, ',') FROM (SELECT s.* FROM semantic_state_sources s "
                 "JOIN semantic_states v ON v.id = s.state_id WHERE v.status = 'contradicted' ORDER BY sighting_id)"),
            "2support,4support");
  EXPECT_EQ(text(fmt::format("SELECT group_concat(sighting_id, ',') FROM (SELECT sighting_id FROM "
                             "semantic_transition_sources WHERE transition_id = {} ORDER BY sighting_id)",
                             **held)),
            "2,4");
  // Only the claim from the earlier admission exists; holding a contradiction writes none.
  EXPECT_EQ(scalar("SELECT count(*) FROM claims"), 1);  // only the admission's

  // The disagreeing value lives as long as its own evidence.
  exec("DELETE FROM sightings WHERE id IN (2, 4)");
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states WHERE status = 'contradicted'"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states WHERE status = 'current'"), 1);
}

// Held contradictions run the value and support checks of admission, with the same messages, and
// nothing is written on refusal.
TEST_F(SemanticAdmission, HeldContradictionRefusals) {
  admit(open_commitment(), TransitionKind::created);
  std::string before = footprint();
  struct Case {
    std::string_view name;
    std::function<void(SemanticCandidate&)> change;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"blank value", [](auto& c) { c.value = " "; }, "invalid semantic state: semantic state value is empty"},
      {"no support", [](auto& c) { c.support.clear(); },
       "invalid semantic state: semantic state has no supporting sighting"},
      {"missing support", [](auto& c) { c.support = {SightingId{50}}; },
       "invalid semantic state: semantic state cites a missing sighting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    SemanticCandidate candidate = open_commitment();
    c.change(candidate);
    EXPECT_EQ(message_of(store().record_contradiction(candidate, kNow + 1)), c.message);
    EXPECT_EQ(footprint(), before);
  }
}

// record_reinforcement finds the current version by stable key. With no current version it returns
// an empty optional and writes nothing. Otherwise it trims the key and compiler version and writes
// a 'reinforced' transition with no prior and reason "admitted_support". It adds only sightings
// the version does not already have as sources, and records every given sighting, deduplicated, on
// the transition.
TEST_F(SemanticAdmission, ReinforcementAddsSupportToTheCurrentVersion) {
  const std::vector<SightingId> more = {SightingId{3}, SightingId{1}, SightingId{3}};
  std::string empty = footprint();
  auto none = store().record_reinforcement("task:1:lifecycle", "lifecycle-v1", more, kNow);
  ASSERT_TRUE(none.has_value()) << message_of(none);
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(footprint(), empty);

  AdmittedTransition current = admit(open_commitment(), TransitionKind::created);
  // The compiler version comes from this argument ("lifecycle-v2"), not from the version being
  // reinforced.
  auto t = store().record_reinforcement("  task:1:lifecycle ", " lifecycle-v2 ", more, kNow + 1);
  ASSERT_TRUE(t.has_value()) << message_of(t);
  ASSERT_TRUE(t->has_value());
  EXPECT_EQ(text(fmt::format("SELECT stable_key || '|' || transition_kind || '|' || coalesce(prior_state_id, '-') || "
                             "'|' || current_state_id || '|' || admission_reason || '|' || compiler_version || '|' || "
                             "created_at_ms FROM semantic_transitions WHERE id = {}",
                             **t)),
            fmt::format("task:1:lifecycle|reinforced|-|{}|admitted_support|lifecycle-v2|{}", current.state_id,
                        kNow + 1));
  // Sighting 1 already supported the version; it is not written twice.
  EXPECT_EQ(text(fmt::format("SELECT group_concat(sighting_id || role, ',') FROM (SELECT * FROM "
                             "semantic_state_sources WHERE state_id = {} ORDER BY sighting_id)",
                             current.state_id)),
            "1support,3support");
  EXPECT_EQ(text(fmt::format("SELECT group_concat(sighting_id, ',') FROM (SELECT sighting_id FROM "
                             "semantic_transition_sources WHERE transition_id = {} ORDER BY sighting_id)",
                             **t)),
            "1,3");
  // Reinforcement never creates a new state row.
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states"), 1);

  // Forgetting the reinforcing sighting takes only its source row.
  exec("DELETE FROM sightings WHERE id = 3");
  // Sighting 1 is still support, so deleting sighting 3 leaves the version alive with one source.
  EXPECT_EQ(text(fmt::format("SELECT group_concat(sighting_id, ',') FROM semantic_state_sources WHERE state_id = {}",
                             current.state_id)),
            "1");
}

// Checks run in this order: key, compiler version, empty support, then missing sightings. The
// missing case includes the valid sighting 2, so one missing id fails the whole call.
TEST_F(SemanticAdmission, ReinforcementRefusals) {
  admit(open_commitment(), TransitionKind::created);
  std::string before = footprint();
  const std::vector<SightingId> one = {SightingId{2}};
  EXPECT_EQ(message_of(store().record_reinforcement(" ", "v", one, kNow)),
            "invalid semantic state: semantic state stable_key is empty");
  EXPECT_EQ(message_of(store().record_reinforcement("task:1:lifecycle", "", one, kNow)),
            "invalid semantic state: semantic state compiler_version is empty");
  EXPECT_EQ(message_of(store().record_reinforcement("task:1:lifecycle", "v", {}, kNow)),
            "invalid semantic state: semantic state has no supporting sighting");
  const std::vector<SightingId> missing = {SightingId{2}, SightingId{40}};
  EXPECT_EQ(message_of(store().record_reinforcement("task:1:lifecycle", "v", missing, kNow)),
            "invalid semantic state: semantic state cites a missing sighting");
  EXPECT_EQ(footprint(), before);
}

// semantic_source_sighting returns an existing sighting for the node and frame when there is one.
// In that case the extractor is not checked, which is why "" succeeds here. When it has to create
// one, it trims the extractor, sets source_kind to 'ocr', clamps confidence to 0..1 (1.7 becomes
// 1.0, -0.25 becomes 0.0) and uses the dedup key "semantic:n<node>:f<frame>".
TEST_F(SemanticAdmission, SourceSightingIsFoundOrCreatedOnce) {
  // Node 1 was seen on frame 2 already (sighting 2): that one is given and nothing is written.
  exec("INSERT INTO sightings (id, node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
       "VALUES (9, 1, 2, 200, 'ax', 'x', 'g')");
  std::string before = footprint();
  auto existing = store().semantic_source_sighting(NodeId{1}, FrameId{2}, "", 0.5);
  ASSERT_TRUE(existing.has_value()) << message_of(existing);
  EXPECT_EQ(*existing, SightingId{2});
  EXPECT_EQ(footprint(), before);

  // Node 3 on frame 2 is new.
  auto created = store().semantic_source_sighting(NodeId{3}, FrameId{2}, "  lifecycle-v1 ", 1.7);
  ASSERT_TRUE(created.has_value()) << message_of(created);
  EXPECT_EQ(text(fmt::format("SELECT node_id || '|' || coalesce(edge_id, '-') || '|' || frame_id || '|' || "
                             "coalesce(session_message_id, '-') || '|' || observed_at_ms || '|' || source_kind || '|' "
                             "|| extractor || '|' || confidence || '|' || dedup_key FROM sightings WHERE id = {}",
                             created->value)),
            "3|-|2|-|200|ocr|lifecycle-v1|1.0|semantic:n3:f2");
  // A second call for node 3 on frame 2 returns the same id and ignores the new extractor and
  // confidence.
  auto again = store().semantic_source_sighting(NodeId{3}, FrameId{2}, "other", 0.1);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *created);
  EXPECT_EQ(scalar("SELECT count(*) FROM sightings WHERE node_id = 3 AND frame_id = 2"), 1);

  auto low = store().semantic_source_sighting(NodeId{4}, FrameId{3}, "x", -0.25);
  ASSERT_TRUE(low.has_value());
  EXPECT_EQ(text(fmt::format("SELECT confidence FROM sightings WHERE id = {}", low->value)), "0.0");
}

// A missing frame is reported as InvalidSemanticState. A missing node is not checked first and
// fails in the database as Sqlite, and neither case writes anything.
TEST_F(SemanticAdmission, SourceSightingRefusals) {
  std::string before = footprint();
  EXPECT_EQ(message_of(store().semantic_source_sighting(NodeId{1}, FrameId{42}, "x", 0.5)),
            "invalid semantic state: semantic source frame does not exist");
  // The frame is checked before the extractor.
  EXPECT_EQ(message_of(store().semantic_source_sighting(NodeId{1}, FrameId{42}, " ", 0.5)),
            "invalid semantic state: semantic source frame does not exist");
  EXPECT_EQ(message_of(store().semantic_source_sighting(NodeId{3}, FrameId{1}, " \t", 0.5)),
            "invalid semantic state: semantic state extractor is empty");
  auto no_node = store().semantic_source_sighting(NodeId{42}, FrameId{1}, "x", 0.5);
  ASSERT_FALSE(no_node.has_value());
  EXPECT_TRUE(no_node.error().is<error::Sqlite>());
  EXPECT_EQ(footprint(), before);
}

// Each text list must be in enum order and as long as E::count, so adding a value without a text
// fails the size check. Parsing is exact: case, surrounding whitespace and '-' for '_' are all
// refused. An ASSERT inside the lambda returns only from the lambda, so the other enumerations are
// still checked.
TEST(SemanticEnumerations, TextsRoundTripExactly) {
  auto round_trips = []<class E>(std::vector<std::string_view> texts) {
    ASSERT_EQ(texts.size(), E::count);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto parsed = E::parse(texts[i]);
      ASSERT_TRUE(parsed.has_value()) << texts[i];
      EXPECT_EQ(static_cast<std::size_t>(parsed->value()), i) << texts[i];
      EXPECT_EQ(parsed->text(), texts[i]);
    }
    for (std::string_view bad : {"", "Event", "event ", " current", "USER_ASSERTED", "open-question", "explicit\n"}) {
      EXPECT_FALSE(E::parse(bad).has_value()) << '"' << bad << '"';
    }
  };
  // A templated lambda cannot deduce E from its argument, so it is called with an explicit
  // template argument through operator().
  round_trips.operator()<StateClass>({"event", "decision", "belief", "commitment", "blocker", "open_question",
                                      "outcome", "policy_signal"});
  round_trips.operator()<Authority>({"inferred", "observed", "user_asserted"});
  round_trips.operator()<EpistemicStatus>(
      {"supported", "weakly_supported", "contradicted", "ambiguous", "stale", "withdrawn", "policy_unknown"});
  round_trips.operator()<TransitionKind>({"created", "reinforced", "contradicted", "superseded", "advanced", "blocked",
                                          "resolved", "reopened", "invalidated"});
  round_trips.operator()<context::Specificity>({"explicit", "session_project", "unresolved"});
}

}  // namespace
}  // namespace vesk_store::semantic_testing
