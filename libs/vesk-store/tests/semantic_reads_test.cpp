// Reading semantic state back: the current version of a key, the current versions about a node,
// recent differentials and the set of transition ids.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "semantic_fixture.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_store::semantic_testing {
namespace {

using semantic_state::AdmittedTransition;
using semantic_state::Authority;
using semantic_state::EpistemicStatus;
using semantic_state::SemanticCandidate;
using semantic_state::SemanticDifferential;
using semantic_state::StateClass;
using semantic_state::TransitionKind;

class SemanticReads : public SemanticFixture {
 protected:
  // Admits `value` for `key` about `node` at `now`, as created when the key has no current version.
  AdmittedTransition put(std::string_view key, std::string_view value, std::int64_t now, std::int64_t valid_from,
                         std::optional<NodeId> node = NodeId{1}, std::vector<SightingId> support = {SightingId{1}},
                         std::vector<SightingId> contradictions = {}) {
    SemanticCandidate c;
    c.subject_node_id = node;
    c.stable_key = key;
    c.predicate = "lifecycle";
    c.value = value;
    c.compiler_version = "v1";
    c.support = std::move(support);
    c.contradictions = std::move(contradictions);
    c.valid_from_ms = valid_from;
    c.authority = Authority::observed;
    c.state_class = StateClass::commitment;
    // A failed read counts as having no current version, so it picks created, after EXPECT_TRUE
    // has flagged it. A key with a current version gets advanced. So the first put("k", ...) is
    // created and a second put("k", ...) is advanced.
    auto current = store().current_semantic_state(std::string(key));
    EXPECT_TRUE(current.has_value());
    TransitionKind kind = current && *current ? TransitionKind::advanced : TransitionKind::created;
    auto r = store().record_semantic_transition(c, kind, now);
    // On failure this records the error but still returns a default AdmittedTransition, so a
    // helper call never aborts the test. Its ids are then meaningless to later checks.
    EXPECT_TRUE(r.has_value()) << message_of(r);
    return r.value_or(AdmittedTransition{});
  }

  // An empty kinds list applies no kind filter. The tests call differentials(0, 10) and get
  // transitions of every kind back.
  std::vector<SemanticDifferential> differentials(std::int64_t since, std::size_t limit,
                                                  std::vector<TransitionKind> kinds = {}) {
    auto r = store().recent_semantic_differentials_of_kind(since, limit, kinds);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    return r.value_or(std::vector<SemanticDifferential>{});
  }

  // Flattens each differential to "stable_key:kind", e.g. "k1:reinforced", so one vector
  // comparison checks both the keys and their order.
  static std::vector<std::string> keys_of(const std::vector<SemanticDifferential>& ds) {
    std::vector<std::string> keys;
    for (const auto& d : ds) keys.push_back(d.stable_key + ":" + std::string(d.transition_kind.text()));
    return keys;
  }
};

// Every field the candidate set comes back on the current version. Support {5, 3} and
// contradictions {4, 1} are read back in ascending id order, not in the order they were given.
TEST_F(SemanticReads, CurrentStateReadsEveryField) {
  // Row 5 exists so that the candidate's scope_id of 5 refers to a real work scope.
  exec("INSERT INTO work_scopes (id, stable_key, actor_kind, authority_boundary, specificity, started_at_ms, "
       "created_at_ms) VALUES (5, 's', 'agent', 'personal', 'unresolved', 0, 0)");
  SemanticCandidate c;
  c.subject_node_id = NodeId{2};
  c.scope_id = 5;
  c.stable_key = "repo:2:blocking";
  c.predicate = "blocking";
  c.value = "active";
  c.compiler_version = "blocker-v3";
  c.support = {SightingId{5}, SightingId{3}};
  c.contradictions = {SightingId{4}, SightingId{1}};
  c.valid_from_ms = 777;
  c.authority = Authority::user_asserted;
  c.epistemic_status = EpistemicStatus::ambiguous;
  c.state_class = StateClass::blocker;
  auto t = store().record_semantic_transition(c, TransitionKind::created, kNow);
  ASSERT_TRUE(t.has_value()) << message_of(t);

  auto s = store().current_semantic_state("repo:2:blocking");
  ASSERT_TRUE(s.has_value()) << message_of(s);
  ASSERT_TRUE(s->has_value());
  const auto& state = **s;
  EXPECT_EQ(state.id, t->state_id);
  EXPECT_EQ(state.stable_key, "repo:2:blocking");
  EXPECT_EQ(state.state_class, StateClass::blocker);
  EXPECT_EQ(state.subject_node_id, NodeId{2});
  EXPECT_EQ(state.predicate, "blocking");
  EXPECT_EQ(state.value, "active");
  EXPECT_EQ(state.authority, Authority::user_asserted);
  EXPECT_EQ(state.valid_from_ms, 777);
  EXPECT_EQ(state.compiler_version, "blocker-v3");
  EXPECT_EQ(state.scope_id, 5);
  // The scalar read assumes this single transition wrote exactly one claim row, since the world
  // starts with none.
  EXPECT_EQ(state.claim_id, scalar("SELECT id FROM claims"));
  EXPECT_EQ(state.epistemic_status, EpistemicStatus::ambiguous);
  EXPECT_EQ(state.support, (std::vector<SightingId>{SightingId{3}, SightingId{5}}));
  EXPECT_EQ(state.contradictions, (std::vector<SightingId>{SightingId{1}, SightingId{4}}));
}

// Both versions of "k" use node 1. The second put advances the key with only sighting 2 as
// support, which supersedes the first version.
TEST_F(SemanticReads, CurrentStateIsNoneWithoutACurrentVersion) {
  put("k", "open", kNow, 10);
  put("k", "resolved", kNow + 1, 20, NodeId{1}, {SightingId{2}});
  // Lookup is exact: no trimming, no case folding.
  for (std::string_view other : {"k ", " k", "K", "", "missing"}) {
    auto s = store().current_semantic_state(other);
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->has_value()) << '"' << other << '"';
  }
  // Forgetting the current version's support leaves the key with superseded versions only.
  exec("DELETE FROM sightings WHERE id = 2");
  // Losing the newer version's support does not bring back the older version. It stays superseded,
  // so the key has no current version at all.
  EXPECT_EQ(scalar("SELECT count(*) FROM semantic_states WHERE stable_key = 'k' AND status = 'superseded'"), 1);
  auto s = store().current_semantic_state("k");
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(s->has_value());
}

// Each stored enum text is parsed on read. An unrecognised value turns into an error with a fixed
// message instead of a default value.
TEST_F(SemanticReads, UnknownStoredTextsAreErrors) {
  struct Case {
    std::string_view column;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"state_class", "invalid semantic state: stored semantic state class is unknown"},
      {"authority", "invalid semantic state: stored semantic authority is unknown"},
      {"epistemic_status", "invalid semantic state: stored semantic epistemic status is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column));
    // Each column starts from fresh rows, so the corruption from the previous case cannot change
    // which text fails to parse.
    reset_world();
    put("k", "open", kNow, 10);
    // Only a database written by something else can hold such a text; the CHECKs are lifted to make one.
    exec("PRAGMA ignore_check_constraints = ON");
    // The column name is formatted straight into the statement. It changes every row of
    // semantic_states, which here is only the version of "k".
    exec(fmt::format("UPDATE semantic_states SET {} = 'Mystery'", c.column));
    exec("PRAGMA ignore_check_constraints = OFF");
    EXPECT_EQ(message_of(store().current_semantic_state("k")), c.message);
    // The per-node reader parses the same columns, so it reports the same message as the
    // single-key read.
    EXPECT_EQ(message_of(store().current_semantic_states_for_node(NodeId{1})), c.message);
    // The authority of the current version is also read when it would be superseded.
    if (c.column == "authority") {
      // The candidate leaves node, authority and class unset. The check is that the write fails on
      // reading the stored authority, with that same message.
      SemanticCandidate next;
      next.stable_key = "k";
      next.predicate = "lifecycle";
      next.value = "resolved";
      next.compiler_version = "v1";
      next.support = {SightingId{2}};
      next.valid_from_ms = 20;
      EXPECT_EQ(message_of(store().record_semantic_transition(next, TransitionKind::resolved, kNow + 1)), c.message);
    }
  }
  reset_world();
  put("k", "open", kNow, 10);
  exec("PRAGMA ignore_check_constraints = ON");
  exec("UPDATE semantic_transitions SET transition_kind = 'Mystery'");
  exec("PRAGMA ignore_check_constraints = OFF");
  EXPECT_EQ(message_of(store().recent_semantic_differentials_of_kind(0, 10, {})),
            "invalid semantic state: stored semantic transition kind is unknown");
  // Putting back a valid kind with checks still on isolates the next failure to state_class. This
  // shows the differential read also parses the version's class, not just the transition's kind.
  exec("UPDATE semantic_transitions SET transition_kind = 'created'");
  exec("PRAGMA ignore_check_constraints = ON");
  exec("UPDATE semantic_states SET state_class = 'Mystery'");
  exec("PRAGMA ignore_check_constraints = OFF");
  EXPECT_EQ(message_of(store().recent_semantic_differentials_of_kind(0, 10, {})),
            "invalid semantic state: stored semantic state class is unknown");
}

// The current versions about a node are ordered by valid_from descending, then by newer row. For
// node 1 this gives b (30), d (20), c (20). "e" and "f" are left out because they have another
// subject or none.
TEST_F(SemanticReads, StatesOfANodeNewestFirst) {
  AdmittedTransition a = put("a", "open", kNow, 10);
  AdmittedTransition b = put("b", "open", kNow, 30);
  AdmittedTransition c = put("c", "open", kNow, 20);
  AdmittedTransition d = put("d", "open", kNow, 20);     // same time as c, newer row: first of the two
  put("e", "open", kNow, 40, NodeId{2}, {SightingId{3}});  // another node
  put("f", "open", kNow, 50, std::nullopt);              // no subject
  // A superseded version of a, later in time, is not current and does not count.
  AdmittedTransition a2 = put("a", "resolved", kNow + 1, 15, NodeId{3}, {SightingId{4}});
  (void)a;

  auto states = store().current_semantic_states_for_node(NodeId{1});
  ASSERT_TRUE(states.has_value()) << message_of(states);
  std::vector<std::int64_t> ids;
  for (const auto& s : *states) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{b.state_id, d.state_id, c.state_id}));

  auto of_three = store().current_semantic_states_for_node(NodeId{3});
  ASSERT_TRUE(of_three.has_value());
  ASSERT_EQ(of_three->size(), 1u);
  EXPECT_EQ(of_three->front().id, a2.state_id);
  // The advanced version lists only its own support, sighting 4, and not sighting 1 from the
  // version it replaced.
  EXPECT_EQ(of_three->front().support, (std::vector<SightingId>{SightingId{4}}));

  // A node with no versions gives an empty list, not an error.
  auto none = store().current_semantic_states_for_node(NodeId{99});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(SemanticReads, DifferentialsKeepTheNewestTransitionOfEachKey) {
  // k1: created at 100, reinforced at 300. k2: created at 200. k3: created at 250, then a held
  // contradiction at 400. k4: created at 50 (before the window).
  put("k1", "open", 100, 1, NodeId{1}, {SightingId{1}}, {SightingId{4}});
  put("k2", "open", 200, 1, NodeId{2}, {SightingId{3}});
  AdmittedTransition k3 = put("k3", "open", 250, 1, NodeId{3}, {SightingId{4}});
  put("k4", "open", 50, 1);
  const std::vector<SightingId> more = {SightingId{2}, SightingId{6}};
  // Reinforcement is keyed by stable key and compiler version. The outer check is that the write
  // succeeded; the inner one is that it produced a transition id.
  auto reinforced = store().record_reinforcement("k1", "v1", more, 300);
  ASSERT_TRUE(reinforced.has_value() && reinforced->has_value());
  SemanticCandidate disagreeing;
  disagreeing.stable_key = "k3";
  disagreeing.predicate = "lifecycle";
  disagreeing.value = "resolved";
  disagreeing.compiler_version = "v1";
  disagreeing.support = {SightingId{5}};
  disagreeing.state_class = StateClass::open_question;
  // The contradiction is recorded as held against k3's current version. It still yields its own
  // transition id, which is checked below.
  auto held = store().record_contradiction(disagreeing, 400);
  ASSERT_TRUE(held.has_value() && held->has_value());

  // Since 100 shuts out k4, whose only transition is at 50. The rest are ordered by transition
  // time: k3 at 400, k1 at 300, k2 at 200.
  EXPECT_EQ(keys_of(differentials(100, 10)),
            (std::vector<std::string>{"k3:contradicted", "k1:reinforced", "k2:created"}));
  // Asked only for created transitions, k1 and k3 are absent rather than shown by their older ones.
  EXPECT_EQ(keys_of(differentials(0, 10, {TransitionKind::created})),
            (std::vector<std::string>{"k2:created", "k4:created"}));
  // k1 comes back because its newest transition, reinforced, is one of the asked kinds. k3's
  // newest is contradicted, so k3 stays out.
  EXPECT_EQ(keys_of(differentials(0, 10, {TransitionKind::created, TransitionKind::reinforced})),
            (std::vector<std::string>{"k1:reinforced", "k2:created", "k4:created"}));
  // A transition exactly at since is in; one a millisecond earlier is out.
  EXPECT_EQ(keys_of(differentials(200, 10, {TransitionKind::created})), (std::vector<std::string>{"k2:created"}));
  EXPECT_EQ(keys_of(differentials(201, 10, {TransitionKind::created})), (std::vector<std::string>{}));
  // The limit keeps the newest entries first. A limit of 0 returns nothing rather than being read
  // as "no limit".
  EXPECT_EQ(keys_of(differentials(0, 2)), (std::vector<std::string>{"k3:contradicted", "k1:reinforced"}));
  EXPECT_TRUE(differentials(0, 0).empty());

  auto all = differentials(0, 10);
  ASSERT_EQ(all.size(), 4u);
  const SemanticDifferential& k1 = all[1];
  EXPECT_EQ(k1.transition_id, **reinforced);
  EXPECT_EQ(k1.state_id, scalar("SELECT id FROM semantic_states WHERE stable_key = 'k1'"));
  EXPECT_EQ(k1.state_class, StateClass::commitment);
  EXPECT_EQ(k1.subject_node_id, NodeId{1});
  EXPECT_EQ(k1.predicate, "lifecycle");
  EXPECT_EQ(k1.value, "open");
  // created_at_ms is the reinforcement's time of 300, not the time of 100 when the version was
  // admitted.
  EXPECT_EQ(k1.created_at_ms, 300);
  EXPECT_EQ(k1.sources, (std::vector<SightingId>{SightingId{2}, SightingId{6}}));  // the transition's own
  EXPECT_EQ(k1.contradictions, (std::vector<SightingId>{SightingId{4}}));           // the version's
  // The held contradiction shows the disagreeing version it produced.
  const SemanticDifferential& k3d = all[0];
  EXPECT_EQ(k3d.transition_id, **held);
  // The held contradiction wrote a separate state row. The differential reports that row, with its
  // own value, class and missing subject, and not k3's current version.
  EXPECT_NE(k3d.state_id, k3.state_id);
  EXPECT_EQ(k3d.value, "resolved");
  EXPECT_EQ(k3d.state_class, StateClass::open_question);
  EXPECT_EQ(k3d.subject_node_id, std::nullopt);
  EXPECT_EQ(k3d.sources, (std::vector<SightingId>{SightingId{5}}));
}

TEST_F(SemanticReads, DifferentialTiesAndTheCap) {
  // Two transitions of one key at the same time: the greater id is the newest.
  put("tie", "open", 500, 1);
  // This advance has the same time, 500, as the creation. So only the greater transition id
  // decides that "resolved" is the newest transition of "tie".
  put("tie", "resolved", 500, 2, NodeId{1}, {SightingId{2}});
  auto tie = differentials(0, 10);
  ASSERT_EQ(tie.size(), 1u);
  EXPECT_EQ(tie[0].value, "resolved");
  EXPECT_EQ(tie[0].transition_kind, TransitionKind::advanced);

  // With "tie" there are 71 keys. The read is capped at 64 even though 1000 were asked for. The
  // newest 64 by time run from key-69 down to key-06, so key-00 to key-05 and "tie" are dropped.
  for (int i = 0; i < 70; ++i) put(fmt::format("key-{:02}", i), "open", 1000 + i, 1);
  auto capped = differentials(0, 1000);
  ASSERT_EQ(capped.size(), 64u);
  EXPECT_EQ(capped.front().stable_key, "key-69");
  EXPECT_EQ(capped.back().stable_key, "key-06");
  // Same time, different keys: the later transition first.
  put("same-a", "open", 5000, 1);
  put("same-b", "open", 5000, 1);
  EXPECT_EQ(keys_of(differentials(5000, 10)), (std::vector<std::string>{"same-b:created", "same-a:created"}));
}

// The id set holds every transition ever recorded, whether of current or superseded versions. The
// fresh world holds none, so the set starts empty.
TEST_F(SemanticReads, TransitionIdsAreAllOfThem) {
  auto empty = store().semantic_transition_ids();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  AdmittedTransition a = put("a", "open", kNow, 1);
  AdmittedTransition b = put("a", "resolved", kNow + 1, 2, NodeId{1}, {SightingId{2}});
  const std::vector<SightingId> more = {SightingId{3}};
  auto r = store().record_reinforcement("a", "v1", more, kNow + 2);
  ASSERT_TRUE(r.has_value() && r->has_value());
  auto ids = store().semantic_transition_ids();
  ASSERT_TRUE(ids.has_value());
  // Of the three transitions for "a", the created one belongs to a version that is now superseded,
  // and it is still included alongside the advance and the reinforcement.
  EXPECT_EQ(*ids, (std::unordered_set<std::int64_t>{a.transition_id, b.transition_id, **r}));
}

}  // namespace
}  // namespace vesk_store::semantic_testing
