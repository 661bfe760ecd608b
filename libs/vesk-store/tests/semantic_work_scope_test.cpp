// Work scopes (validation, creation, merging with the specificity worked out again) and the
// existence test of context references.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "semantic_fixture.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/context_reference.h"
#include "vesk_store/semantic/specificity.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/semantic/work_scope.h"

namespace vesk_store::semantic_testing {
namespace {

using context::ContextReferenceKind;
using context::NewWorkScope;
using context::Specificity;
using context::WorkScope;

NewWorkScope agent_in_project() {
  NewWorkScope s;
  s.stable_key = "agent:codex:1";
  s.actor_kind = "agent";
  s.actor_id = "codex";
  s.session_id = 1;
  s.project_node_id = NodeId{4};
  s.started_at_ms = 1000;
  s.specificity = Specificity::session_project;
  return s;
}

class SemanticWorkScope : public SemanticFixture {
 protected:
  std::int64_t upsert(const NewWorkScope& s, std::int64_t now = kNow) {
    auto r = store().upsert_work_scope(s, now);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    return r.value_or(-1);
  }
  WorkScope read(std::string_view key) {
    auto r = store().work_scope(key);
    EXPECT_TRUE(r.has_value()) << message_of(r);
    EXPECT_TRUE(r && r->has_value()) << key;
    return r && *r ? **r : WorkScope{};
  }
};

TEST_F(SemanticWorkScope, Refusals) {
  struct Case {
    std::string_view name;
    std::function<void(NewWorkScope&)> change;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"empty key", [](auto& s) { s.stable_key = ""; }, "invalid semantic state: context scope key is empty"},
      {"blank key", [](auto& s) { s.stable_key = " \t\u00a0"; }, "invalid semantic state: context scope key is empty"},
      {"capitalised actor", [](auto& s) { s.actor_kind = "User"; }, "invalid semantic state: invalid scope actor"},
      {"padded actor", [](auto& s) { s.actor_kind = "agent "; }, "invalid semantic state: invalid scope actor"},
      {"person as actor", [](auto& s) { s.actor_kind = "person"; }, "invalid semantic state: invalid scope actor"},
      {"key checked before actor", [](auto& s) { s.stable_key = " "; s.actor_kind = "x"; },
       "invalid semantic state: context scope key is empty"},
      {"session without project", [](auto& s) { s.project_node_id.reset(); },
       "invalid semantic state: session/project scope requires both anchors"},
      {"project without session", [](auto& s) { s.session_id.reset(); },
       "invalid semantic state: session/project scope requires both anchors"},
      {"explicit with only session and project", [](auto& s) { s.specificity = Specificity::explicit_; },
       "invalid semantic state: explicit scope has no objective/task/incident"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    NewWorkScope s = agent_in_project();
    c.change(s);
    auto r = store().upsert_work_scope(s, kNow);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<error::InvalidSemanticState>());
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(scalar("SELECT count(*) FROM work_scopes"), 0);
  }
}

TEST_F(SemanticWorkScope, CreationStoresWhatWasAsked) {
  struct Case {
    std::string_view name;
    std::function<void(NewWorkScope&)> change;
    std::string_view specificity;
  };
  const std::vector<Case> cases = {
      {"session and project", [](auto&) {}, "session_project"},
      {"explicit by objective", [](auto& s) { s.specificity = Specificity::explicit_; s.objective = "ship it"; },
       "explicit"},
      {"explicit by task", [](auto& s) { s.specificity = Specificity::explicit_; s.task_node_id = NodeId{1}; },
       "explicit"},
      {"explicit by incident", [](auto& s) { s.specificity = Specificity::explicit_; s.incident_node_id = NodeId{3}; },
       "explicit"},
      {"unresolved without anchors",
       [](auto& s) { s.specificity = Specificity::unresolved; s.session_id.reset(); s.project_node_id.reset(); },
       "unresolved"},
      {"unresolved beside a task", [](auto& s) { s.specificity = Specificity::unresolved; s.task_node_id = NodeId{1}; },
       "unresolved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    reset_world();
    NewWorkScope s = agent_in_project();
    c.change(s);
    std::int64_t id = upsert(s);
    WorkScope w = read("agent:codex:1");
    EXPECT_EQ(w.id, id);
    EXPECT_EQ(w.specificity, c.specificity);
    EXPECT_EQ(w.session_id, s.session_id);
    EXPECT_EQ(w.project_node_id, s.project_node_id);
    EXPECT_EQ(w.task_node_id, s.task_node_id);
    EXPECT_EQ(w.incident_node_id, s.incident_node_id);
    EXPECT_EQ(w.objective, s.objective ? std::optional<std::string>(*s.objective) : std::nullopt);
  }
}

TEST_F(SemanticWorkScope, EveryColumnOfANewScope) {
  NewWorkScope s;
  s.stable_key = "  user:release  ";
  s.actor_kind = "user";
  s.actor_id = "me";
  s.objective = "ship the release";
  s.phase = "review";
  s.task_node_id = NodeId{1};
  s.started_at_ms = 1234;
  s.specificity = Specificity::explicit_;
  std::int64_t id = upsert(s, kNow);
  EXPECT_EQ(read("user:release"),
            (WorkScope{.id = id,
                       .stable_key = "user:release",
                       .actor_kind = "user",
                       .actor_id = "me",
                       .objective = "ship the release",
                       .session_id = std::nullopt,
                       .project_node_id = std::nullopt,
                       .task_node_id = NodeId{1},
                       .incident_node_id = std::nullopt,
                       .phase = "review",
                       .specificity = "explicit",
                       .started_at_ms = 1234}));
  EXPECT_EQ(text(fmt::format("SELECT authority_boundary || '|' || created_at_ms || '|' || coalesce(ended_at_ms, '-') "
                             "FROM work_scopes WHERE id = {}",
                             id)),
            fmt::format("personal|{}|-", kNow));
  // Reads match the key exactly.
  for (std::string_view other : {"  user:release  ", "User:release", "user:releas"}) {
    auto r = store().work_scope(other);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value()) << '"' << other << '"';
  }
}

TEST_F(SemanticWorkScope, MergingWidensAndRecomputesSpecificity) {
  // Stored first: the agent's session in project 4, actor codex, objective none, phase "plan".
  struct Case {
    std::string_view name;
    std::function<void(NewWorkScope&)> change;
    std::string_view specificity;
    std::function<void(const WorkScope&)> check = [](const WorkScope&) {};
  };
  const std::vector<Case> cases = {
      {"a task turns it explicit and keeps session and project",
       [](auto& s) {
         s.specificity = Specificity::explicit_;
         s.task_node_id = NodeId{1};
         s.session_id.reset();
         s.project_node_id.reset();
       },
       "explicit",
       [](const WorkScope& w) {
         EXPECT_EQ(w.task_node_id, NodeId{1});
         EXPECT_EQ(w.session_id, 1);
         EXPECT_EQ(w.project_node_id, NodeId{4});
       }},
      {"an objective turns it explicit", [](auto& s) { s.specificity = Specificity::unresolved; s.objective = "fix"; },
       "explicit", [](const WorkScope& w) { EXPECT_EQ(w.objective, "fix"); }},
      {"nothing new leaves everything", [](auto& s) {
         s.specificity = Specificity::unresolved;
         s.session_id.reset();
         s.project_node_id.reset();
         s.actor_id.reset();
         s.phase.reset();
       },
       "session_project",
       [](const WorkScope& w) {
         EXPECT_EQ(w.actor_id, "codex");
         EXPECT_EQ(w.phase, "plan");
         EXPECT_EQ(w.session_id, 1);
       }},
      {"given values replace stored ones",
       [](auto& s) {
         s.actor_id = "codex-2";
         s.phase = "build";
         s.project_node_id = NodeId{2};
       },
       "session_project",
       [](const WorkScope& w) {
         EXPECT_EQ(w.actor_id, "codex-2");
         EXPECT_EQ(w.phase, "build");
         EXPECT_EQ(w.project_node_id, NodeId{2});
       }},
      {"actor kind and start stay as first stored",
       [](auto& s) {
         s.actor_kind = "user";
         s.started_at_ms = 9999;
       },
       "session_project",
       [](const WorkScope& w) {
         EXPECT_EQ(w.actor_kind, "agent");
         EXPECT_EQ(w.started_at_ms, 1000);
       }},
      {"the key matches after trimming", [](auto& s) { s.stable_key = "\tagent:codex:1 "; s.incident_node_id = NodeId{3}; },
       "explicit", [](const WorkScope& w) { EXPECT_EQ(w.incident_node_id, NodeId{3}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    reset_world();
    NewWorkScope first = agent_in_project();
    first.phase = "plan";
    std::int64_t id = upsert(first, kNow);
    NewWorkScope next = agent_in_project();
    c.change(next);
    EXPECT_EQ(upsert(next, kNow + 10), id);
    EXPECT_EQ(scalar("SELECT count(*) FROM work_scopes"), 1);
    WorkScope w = read("agent:codex:1");
    EXPECT_EQ(w.specificity, c.specificity);
    c.check(w);
    EXPECT_EQ(scalar("SELECT created_at_ms FROM work_scopes"), kNow);
  }
}

TEST_F(SemanticWorkScope, StoredObjectiveOutlivesAnUpsertWithoutOne) {
  NewWorkScope s;
  s.stable_key = "user:task";
  s.actor_kind = "user";
  s.objective = "write the report";
  s.specificity = Specificity::explicit_;
  std::int64_t id = upsert(s);
  s.objective.reset();
  s.specificity = Specificity::unresolved;
  EXPECT_EQ(upsert(s, kNow + 1), id);
  WorkScope w = read("user:task");
  EXPECT_EQ(w.objective, "write the report");
  EXPECT_EQ(w.specificity, "explicit");
}

TEST_F(SemanticWorkScope, ForgettingAnAnchorDoesNotBlockAndMergesStillWork) {
  NewWorkScope s;
  s.stable_key = "user:task";
  s.actor_kind = "user";
  s.task_node_id = NodeId{1};
  s.specificity = Specificity::explicit_;
  upsert(s);
  exec("DELETE FROM nodes WHERE id = 1");
  WorkScope w = read("user:task");
  EXPECT_EQ(w.specificity, "unresolved");
  EXPECT_EQ(w.task_node_id, std::nullopt);
  // A later hint with a session and project anchors it again.
  NewWorkScope again = agent_in_project();
  again.stable_key = "user:task";
  upsert(again, kNow + 1);
  EXPECT_EQ(read("user:task").specificity, "session_project");
}

TEST_F(SemanticWorkScope, ContextReferencesExistWhileTheirRowsDo) {
  // One semantic state superseded by another, so both versions and two transitions exist.
  semantic_state::SemanticCandidate c;
  c.stable_key = "k";
  c.predicate = "lifecycle";
  c.value = "open";
  c.compiler_version = "v1";
  c.support = {SightingId{1}};
  auto first = store().record_semantic_transition(c, semantic_state::TransitionKind::created, kNow);
  ASSERT_TRUE(first.has_value()) << message_of(first);
  c.value = "resolved";
  c.support = {SightingId{4}};
  auto second = store().record_semantic_transition(c, semantic_state::TransitionKind::resolved, kNow + 1);
  ASSERT_TRUE(second.has_value()) << message_of(second);

  struct Case {
    ContextReferenceKind kind;
    std::int64_t id;
    bool exists;
  };
  const std::vector<Case> cases = {
      {ContextReferenceKind::node, 4, true},
      {ContextReferenceKind::node, 5, false},
      {ContextReferenceKind::semantic_state, first->state_id, true},  // superseded, still supported
      {ContextReferenceKind::semantic_state, second->state_id, true},
      {ContextReferenceKind::semantic_state, 99, false},
      {ContextReferenceKind::frame, 3, true},
      {ContextReferenceKind::frame, 4, false},
      {ContextReferenceKind::session_message, 1, true},
      {ContextReferenceKind::session_message, 2, false},
      {ContextReferenceKind::sighting, 6, true},
      {ContextReferenceKind::sighting, 7, false},
      {ContextReferenceKind::semantic_transition, second->transition_id, true},
      {ContextReferenceKind::semantic_transition, 99, false},
      {ContextReferenceKind::frame, 0, false},
      {ContextReferenceKind::frame, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(fmt::format("kind {} id {}", static_cast<int>(k.kind), k.id));
    auto r = store().context_reference_exists(k.kind, k.id);
    ASSERT_TRUE(r.has_value()) << message_of(r);
    EXPECT_EQ(*r, k.exists);
  }

  // Forgetting frame 3 takes the frame, its sighting and the version resting on it.
  exec("DELETE FROM frames WHERE id = 3");
  for (auto [kind, id] : {std::pair{ContextReferenceKind::frame, std::int64_t{3}},
                          std::pair{ContextReferenceKind::sighting, std::int64_t{4}},
                          std::pair{ContextReferenceKind::semantic_state, second->state_id},
                          std::pair{ContextReferenceKind::semantic_transition, second->transition_id}}) {
    auto r = store().context_reference_exists(kind, id);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r) << static_cast<int>(kind) << " " << id;
  }
  auto kept = store().context_reference_exists(ContextReferenceKind::semantic_state, first->state_id);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(*kept);
}

}  // namespace
}  // namespace vesk_store::semantic_testing
