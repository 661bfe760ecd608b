// Compiling entity lifecycles into semantic states: the kind table, the anchor choice and the
// decision between new state, reinforcement, contradiction and resolved/reopened transitions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "relations_fixture.h"
#include "vesk_daemon/relations/lifecycle.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/state.h"
#include "vesk_store/semantic/transition_kind.h"

namespace vesk_daemon_test {
namespace {

namespace semantic = vesk_store::semantic_state;
using semantic::Authority;
using semantic::StateClass;
using semantic::TransitionKind;
using vesk_daemon::LifecycleStatement;
using vesk_relate::Lifecycle;
using vesk_types::NodeId;

TEST(LifecycleStatement, KindTable) {
  struct Case {
    std::string_view kind;
    Lifecycle lifecycle;
    std::optional<LifecycleStatement> expected;
  };
  const std::vector<Case> cases = {
      {"task", Lifecycle::Open, LifecycleStatement{StateClass::commitment, "lifecycle", "open"}},
      {"task", Lifecycle::Resolved, LifecycleStatement{StateClass::commitment, "lifecycle", "resolved"}},
      {"task", Lifecycle::Reopened, LifecycleStatement{StateClass::commitment, "lifecycle", "open"}},
      {"open_question", Lifecycle::Resolved, LifecycleStatement{StateClass::open_question, "lifecycle", "resolved"}},
      {"decision", Lifecycle::Open, LifecycleStatement{StateClass::decision, "standing", "made"}},
      {"decision", Lifecycle::Resolved, LifecycleStatement{StateClass::decision, "standing", "reversed"}},
      {"blocker", Lifecycle::Reopened, LifecycleStatement{StateClass::blocker, "blocking", "active"}},
      {"blocker", Lifecycle::Resolved, LifecycleStatement{StateClass::blocker, "blocking", "cleared"}},
      {"event", Lifecycle::Resolved, LifecycleStatement{StateClass::event, "occurrence", "recorded"}},
      {"outcome", Lifecycle::Open, LifecycleStatement{StateClass::outcome, "occurrence", "recorded"}},
      {"topic", Lifecycle::Open, std::nullopt},
      {"Task", Lifecycle::Open, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vesk_daemon::lifecycle_statement(c.kind, c.lifecycle), c.expected) << c.kind;
}

// A state of the task key as another compiler or the user would have admitted it.
semantic::SemanticCandidate standing(std::string_view key, NodeId subject, vesk_types::SightingId support,
                                     std::string_view value, Authority authority, StateClass state_class,
                                     std::string_view predicate) {
  semantic::SemanticCandidate c;
  c.subject_node_id = subject;
  c.stable_key = key;
  c.predicate = predicate;
  c.value = value;
  c.compiler_version = "lifecycle-v1";
  c.support = {support};
  c.valid_from_ms = 1'000;
  c.authority = authority;
  c.state_class = state_class;
  return c;
}

class LifecycleTest : public RelationsTest {
 protected:
  void SetUp() override {
    RelationsTest::SetUp();
    frame_ = frame(7'000, {"PROJ-7 and main.rs: ship the beta"});
  }
  NodeId node(std::string_view type, std::string_view label, std::optional<vesk_types::FrameId> on = std::nullopt) {
    auto id = store_.create_node_from_reading(type, label, on.value_or(frame_), kExtractor, 0.9, 8'000);
    EXPECT_TRUE(id) << id.error().message();
    return *id;
  }
  void compile(NodeId entity_node, std::string_view kind, Lifecycle lifecycle) {
    vesk_daemon::compile_lifecycle_in(store_, entity_node, {.label = "ship the beta", .kind = std::string(kind),
                                                            .lifecycle = lifecycle, .confidence = 0.8},
                                      frame_, kExtractor, 9'000);
  }
  std::optional<semantic::SemanticState> current(std::string_view key) {
    auto state = store_.current_semantic_state(key);
    EXPECT_TRUE(state) << state.error().message();
    return state ? *state : std::nullopt;
  }
  // The newest transition of the key, if any.
  std::optional<semantic::SemanticDifferential> last_transition(std::string_view key) {
    auto all = store_.recent_semantic_differentials_of_kind(0, 64, {});
    EXPECT_TRUE(all) << all.error().message();
    for (auto& d : *all)
      if (d.stable_key == key) return d;
    return std::nullopt;
  }
  std::size_t transition_count() {
    auto ids = store_.semantic_transition_ids();
    EXPECT_TRUE(ids);
    return ids ? ids->size() : 0;
  }
  // Makes `value` the key's current state with the authority, supported by the task's sighting.
  void preset(std::string_view key, NodeId subject, NodeId task, std::string_view value, Authority authority,
              StateClass state_class = StateClass::commitment, std::string_view predicate = "lifecycle") {
    auto sighting = store_.semantic_source_sighting(task, frame_, kExtractor, 0.9);
    ASSERT_TRUE(sighting);
    const auto candidate = standing(key, subject, *sighting, value, authority, state_class, predicate);
    auto admitted = store_.record_semantic_transition(candidate, TransitionKind::created, 2'000);
    ASSERT_TRUE(admitted) << admitted.error().message();
  }

  vesk_types::FrameId frame_{0};
};

TEST_F(LifecycleTest, NewStateOnTheIssueOfTheFrame) {
  const NodeId file = node("file", "main.rs");
  const NodeId issue = node("issue", "PROJ-7");
  const NodeId task = node("task", "ship the beta");
  ASSERT_NE(file, issue);
  compile(task, "task", Lifecycle::Open);
  const std::string key = "state:task:subject:" + std::to_string(issue.value);
  const auto state = current(key);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->subject_node_id, issue);
  EXPECT_EQ(state->state_class, StateClass::commitment);
  EXPECT_EQ(state->predicate, "lifecycle");
  EXPECT_EQ(state->value, "open");
  EXPECT_EQ(state->authority, Authority::observed);
  EXPECT_EQ(state->epistemic_status, semantic::EpistemicStatus::supported);
  EXPECT_EQ(state->compiler_version, "lifecycle-v1");
  EXPECT_EQ(state->valid_from_ms, 7'000);  // the frame's capture time, not the current time
  EXPECT_EQ(state->support.size(), 1u);
  const auto transition = last_transition(key);
  ASSERT_TRUE(transition);
  EXPECT_EQ(transition->transition_kind, TransitionKind::created);
}

TEST_F(LifecycleTest, AnchorPreference) {
  // Each row sights some subject types on a fresh frame; the state lands on the preferred one.
  struct Case {
    std::vector<std::string_view> types;  // sighted on the frame, in this order
    std::optional<std::string_view> anchor;
  };
  const std::vector<Case> cases = {
      {{"project", "repo", "file", "issue"}, "issue"},
      {{"project", "repo", "file"}, "file"},
      {{"project", "repo"}, "repo"},
      {{"project"}, "project"},
      {{"person", "topic"}, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    const auto on = frame(10'000 + n, {"row " + std::to_string(n)});
    std::optional<NodeId> expected;
    for (const auto type : c.types) {
      const NodeId id = node(type, std::string(type) + " subject " + std::to_string(n), on);
      if (c.anchor && type == *c.anchor) expected = id;
    }
    const NodeId decision = node("decision", "use postgres " + std::to_string(n), on);
    const std::size_t before = transition_count();
    vesk_daemon::compile_lifecycle_in(store_, decision, {.label = "use postgres", .kind = "decision", .confidence = 0.8},
                                      on, kExtractor, 20'000);
    if (!expected) {
      EXPECT_EQ(transition_count(), before) << "row " << n;
      continue;
    }
    const auto state = current("state:decision:subject:" + std::to_string(expected->value));
    ASSERT_TRUE(state) << "row " << n;
    EXPECT_EQ(state->value, "made");
  }
}

TEST_F(LifecycleTest, DecisionsAgainstTheCurrentState) {
  struct Case {
    std::string_view name;
    std::string_view current_value;
    Authority authority;
    Lifecycle reading;
    // What follows: the current value afterwards and the newest transition's kind.
    std::string_view value_after;
    TransitionKind last;
    bool writes;
  };
  const std::vector<Case> cases = {
      {"same value, observed", "open", Authority::observed, Lifecycle::Open, "open", TransitionKind::created, false},
      {"same value, inferred", "open", Authority::inferred, Lifecycle::Open, "open", TransitionKind::reinforced, true},
      {"same value, user", "resolved", Authority::user_asserted, Lifecycle::Resolved, "resolved",
       TransitionKind::reinforced, true},
      {"open against resolved", "resolved", Authority::observed, Lifecycle::Open, "resolved",
       TransitionKind::contradicted, true},
      {"resolved against the user's open", "open", Authority::user_asserted, Lifecycle::Resolved, "open",
       TransitionKind::contradicted, true},
      {"reopened against the user's resolved", "resolved", Authority::user_asserted, Lifecycle::Reopened, "resolved",
       TransitionKind::contradicted, true},
      {"resolved", "open", Authority::observed, Lifecycle::Resolved, "resolved", TransitionKind::resolved, true},
      {"resolved, inferred", "open", Authority::inferred, Lifecycle::Resolved, "resolved", TransitionKind::resolved,
       true},
      {"reopened", "resolved", Authority::observed, Lifecycle::Reopened, "open", TransitionKind::reopened, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Each row has its own frame, subject and key, with the row's state standing.
    ++n;
    const auto on = frame(10'000 + n, {"row " + std::to_string(n)});
    const NodeId issue = node("issue", "PROJ-" + std::to_string(100 + n), on);
    const NodeId task = node("task", "row task " + std::to_string(n), on);
    const std::string key = "state:task:subject:" + std::to_string(issue.value);
    auto sighting = store_.semantic_source_sighting(task, on, kExtractor, 0.9);
    ASSERT_TRUE(sighting);
    auto admitted = store_.record_semantic_transition(
        standing(key, issue, *sighting, c.current_value, c.authority, StateClass::commitment, "lifecycle"),
        TransitionKind::created, 2'000);
    ASSERT_TRUE(admitted) << admitted.error().message();

    const std::size_t transitions_before = transition_count();
    vesk_daemon::compile_lifecycle_in(
        store_, task, {.label = "row task", .kind = "task", .lifecycle = c.reading, .confidence = 0.8}, on,
        kExtractor, 20'000);
    const auto after = current(key);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value, c.value_after);
    const auto transition = last_transition(key);
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->transition_kind, c.last);
    if (!c.writes) {
      EXPECT_EQ(transition_count(), transitions_before);
      EXPECT_EQ(after->id, admitted->state_id);
    } else if (c.last == TransitionKind::contradicted || c.last == TransitionKind::reinforced) {
      // The standing version stays current, with its authority.
      EXPECT_EQ(after->id, admitted->state_id);
      EXPECT_EQ(after->authority, c.authority);
    } else {
      EXPECT_NE(after->id, admitted->state_id);
      EXPECT_EQ(after->authority, Authority::observed);
      EXPECT_EQ(after->valid_from_ms, 10'000 + n);
    }
  }
}

TEST_F(LifecycleTest, OtherClassOrPredicateIsLeftAlone) {
  const NodeId issue = node("issue", "PROJ-7");
  const NodeId task = node("task", "ship the beta");
  const std::string key = "state:task:subject:" + std::to_string(issue.value);
  preset(key, issue, task, "open", Authority::inferred, StateClass::commitment, "owner");
  const std::size_t before = transition_count();
  compile(task, "task", Lifecycle::Resolved);
  EXPECT_EQ(transition_count(), before);
  EXPECT_EQ(current(key)->value, "open");
}

TEST_F(LifecycleTest, NoAnchorOrUnknownKindWritesNothing) {
  const NodeId task = node("task", "ship the beta");
  const std::size_t before = transition_count();
  compile(task, "task", Lifecycle::Open);  // nothing but the task itself is sighted on the frame
  node("issue", "PROJ-7");
  compile(task, "topic", Lifecycle::Open);
  EXPECT_EQ(transition_count(), before);
}

}  // namespace
}  // namespace vesk_daemon_test
