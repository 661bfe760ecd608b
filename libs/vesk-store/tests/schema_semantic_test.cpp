// Work scopes, claims, semantic states and transitions: constraints, the support rule and the
// scope downgrades that keep a Forget from failing.
#include <gtest/gtest.h>

#include "schema_fixture.h"

namespace vesk_store::testing {
namespace {

// Blocker 'k1' about task node 4: version 1 (superseded, supported by sighting 1) moved to
// version 2 (current, supported by sighting 2, contradicted by sighting 5). Claim 1 rests on
// sighting 1 and is contradicted by sighting 5. Each transition has a delivery outcome.
constexpr std::string_view SEMANTIC_ROWS = R"sql(
  INSERT INTO work_scopes (id, stable_key, actor_kind, objective, authority_boundary, specificity,
                           started_at_ms, created_at_ms)
    VALUES (1, 'scope-1', 'user', 'ship the release', 'personal', 'explicit', 0, 0);
  INSERT INTO work_scope_participants VALUES (1, 'user', 'me', NULL), (1, 'person', 'ann', 'reviewer');
  INSERT INTO claims (id, stable_key, scope_id, claim_class, subject_node_id, predicate, value, authority,
                      epistemic_status, observed_at_ms, extractor, created_at_ms)
    VALUES (1, 'k1', 1, 'blocker', 4, 'blocking', 'active', 'observed', 'supported', 0, 'x', 0);
  INSERT INTO claim_sources VALUES (1, 1, 'support'), (1, 5, 'contradiction');
  INSERT INTO semantic_states (id, stable_key, state_class, subject_node_id, predicate, value, status, authority,
                               valid_from_ms, valid_to_ms, compiler_version, created_at_ms, scope_id, claim_id,
                               epistemic_status)
    VALUES (1, 'k1', 'blocker', 4, 'blocking', 'active', 'superseded', 'observed', 0, 10, 'c1', 0, NULL, NULL,
            'supported'),
           (2, 'k1', 'blocker', 4, 'blocking', 'cleared', 'current', 'observed', 10, NULL, 'c1', 10, NULL, NULL,
            'supported');
  INSERT INTO semantic_state_sources VALUES (1, 1, 'support'), (2, 2, 'support'), (2, 5, 'contradiction');
  INSERT INTO semantic_transitions (id, stable_key, transition_kind, prior_state_id, current_state_id,
                                    admission_reason, compiler_version, created_at_ms)
    VALUES (1, 'k1', 'created', NULL, 1, 'admitted_transition', 'c1', 0),
           (2, 'k1', 'resolved', 1, 2, 'admitted_transition', 'c1', 10);
  INSERT INTO semantic_transition_sources VALUES (1, 1), (1, 2), (2, 2);
  INSERT INTO delivery_outcomes (id, package_id, transition_id, destination, outcome, observed_at_ms)
    VALUES (1, 'p1', 1, 'agent', 'used', 0), (2, 'p2', 2, 'human', 'shown', 0);
)sql";

// Returns a new world connection with SEMANTIC_ROWS applied on top, so each test that calls it
// starts from the blocker k1 rows described above.
Connection semantic_world() {
  Connection conn = world();
  exec_ok(conn, SEMANTIC_ROWS);
  return conn;
}

// Builds a work_scopes INSERT with stable_key 's', actor 'agent', boundary 'personal' and both
// times 0. cols and vals start with a comma and usually add a specificity and its anchor. Because
// the key is fixed, two expansions in one case collide on stable_key, which 'stable key twice'
// relies on.
#define SCOPE(cols, vals)                                                                                    \
  "INSERT INTO work_scopes (stable_key, actor_kind, authority_boundary, started_at_ms, created_at_ms" cols \
  ") VALUES ('s', 'agent', 'personal', 0, 0" vals ")"

// Builds a semantic_states INSERT for a current 'event' version under key 'k2'. Key k2 has no
// current version yet, so the row goes in unless a case then moves it to 'k1', which already has
// current version 2.
#define STATE(cols, vals)                                                                                  \
  "INSERT INTO semantic_states (stable_key, state_class, predicate, value, status, authority, valid_from_ms, " \
  "compiler_version, created_at_ms, epistemic_status" cols ") VALUES ('k2', 'event', 'occurrence', 'recorded', " \
  "'current', 'inferred', 5, 'c1', 5, 'supported'" vals ")"

// Builds a 'reinforced' transition into state 2 under key 'k1' with reason 'admitted_support'.
// Cases then update or extend it so that it hits exactly one rule.
#define TRANSITION(cols, vals)                                                                                   \
  "INSERT INTO semantic_transitions (stable_key, transition_kind, current_state_id, admission_reason, "          \
  "compiler_version, created_at_ms" cols ") VALUES ('k1', 'reinforced', 2, 'admitted_support', 'c1', 20" vals ")"

// Builds a 'decision' claim under key 'k3' with no scope and no subject node, showing that both
// are optional.
#define CLAIM(cols, vals)                                                                                          \
  "INSERT INTO claims (stable_key, claim_class, predicate, value, authority, epistemic_status, observed_at_ms, " \
  "extractor, created_at_ms" cols ") VALUES ('k3', 'decision', 'standing', 'made', 'inferred', 'supported', 0, "  \
  "'x', 0" vals ")"

// Exercises the CHECK, UNIQUE, NOT NULL and foreign-key rules of scopes, participants, claims,
// states and transitions. As in the knowledge tests, each case is read against the semantic_world
// rows and not against the previous case's result.
TEST(SchemaSemantic, Constraints) {
  // Scope 1, claim 1, states 1 and 2, and transitions 1 and 2 are in place, so an UPDATE case
  // without a WHERE changes those rows.
  Connection conn = semantic_world();
  // Under the specificity rule, 'explicit' needs an objective, task or incident, so a project
  // alone fails. 'session_project' needs a session or project, so a task alone fails, and
  // 'unresolved' needs neither. Claims reject the class 'belief', which states accept along with
  // 'policy_signal'. Each stable_key may have only one 'current' version, while superseded
  // versions may repeat. One sighting may both support and contradict a claim. Scopes may end when
  // they start, and states may be valid for a single instant.
  run_cases(conn, {
      // work scopes
      {"explicit by objective", SCOPE(", specificity, objective", ", 'explicit', 'o'")},
      {"explicit by task", SCOPE(", specificity, task_node_id", ", 'explicit', 4")},
      {"explicit by incident", SCOPE(", specificity, incident_node_id", ", 'explicit', 3")},
      {"explicit without anchor", SCOPE(", specificity, project_node_id", ", 'explicit', 2"), CHECK_FAILED},
      {"session_project by session", SCOPE(", specificity, session_id", ", 'session_project', 1")},
      {"session_project by project", SCOPE(", specificity, project_node_id", ", 'session_project', 2")},
      {"session_project without anchor", SCOPE(", specificity, task_node_id", ", 'session_project', 4"),
       CHECK_FAILED},
      {"unresolved without anchor", SCOPE(", specificity", ", 'unresolved'")},
      {"unknown specificity", SCOPE(", specificity", ", 'vague'"), CHECK_FAILED},
      {"unknown actor", "UPDATE work_scopes SET actor_kind = 'team'", CHECK_FAILED},
      {"unknown authority boundary", "UPDATE work_scopes SET authority_boundary = 'public'", CHECK_FAILED},
      {"shared boundary", "UPDATE work_scopes SET authority_boundary = 'explicit_shared'"},
      {"empty stable key", "UPDATE work_scopes SET stable_key = ''", CHECK_FAILED},
      {"stable key twice", SCOPE(", specificity", ", 'unresolved'") "; " SCOPE(", specificity", ", 'unresolved'"),
       UNIQUE_FAILED},
      {"empty actor id", "UPDATE work_scopes SET actor_id = ''", CHECK_FAILED},
      {"empty objective", "UPDATE work_scopes SET objective = ''", CHECK_FAILED},
      {"ends before it starts", "UPDATE work_scopes SET started_at_ms = 5, ended_at_ms = 4", CHECK_FAILED},
      {"ends when it starts", "UPDATE work_scopes SET started_at_ms = 5, ended_at_ms = 5"},
      {"unknown participant kind", "INSERT INTO work_scope_participants VALUES (1, 'bot', 'b', NULL)", CHECK_FAILED},
      {"empty participant id", "INSERT INTO work_scope_participants VALUES (1, 'agent', '', NULL)", CHECK_FAILED},
      {"participant twice", "INSERT INTO work_scope_participants VALUES (1, 'user', 'me', 'owner')", UNIQUE_FAILED},
      // claims
      {"claim", CLAIM("", "")},
      {"claim in a scope", CLAIM(", scope_id, subject_node_id", ", 1, 4")},
      {"unknown claim class", "UPDATE claims SET claim_class = 'belief'", CHECK_FAILED},
      {"every claim class",
       "UPDATE claims SET claim_class = 'event'; UPDATE claims SET claim_class = 'decision'; "
       "UPDATE claims SET claim_class = 'commitment'; UPDATE claims SET claim_class = 'open_question'; "
       "UPDATE claims SET claim_class = 'outcome'; UPDATE claims SET claim_class = 'blocker'"},
      {"unknown claim authority", "UPDATE claims SET authority = 'rumoured'", CHECK_FAILED},
      {"unknown claim status", "UPDATE claims SET epistemic_status = 'certain'", CHECK_FAILED},
      {"every epistemic status",
       "UPDATE claims SET epistemic_status = 'weakly_supported'; UPDATE claims SET epistemic_status = 'contradicted';"
       "UPDATE claims SET epistemic_status = 'ambiguous'; UPDATE claims SET epistemic_status = 'stale';"
       "UPDATE claims SET epistemic_status = 'withdrawn'; UPDATE claims SET epistemic_status = 'policy_unknown';"
       "UPDATE semantic_states SET epistemic_status = 'policy_unknown'; "
       "UPDATE semantic_states SET epistemic_status = 'weakly_supported'"},
      {"empty claim key", "UPDATE claims SET stable_key = ''", CHECK_FAILED},
      {"empty claim predicate", "UPDATE claims SET predicate = ''", CHECK_FAILED},
      {"empty claim value", "UPDATE claims SET value = ''", CHECK_FAILED},
      {"empty claim extractor", "UPDATE claims SET extractor = ''", CHECK_FAILED},
      {"unknown source role", "INSERT INTO claim_sources VALUES (1, 2, 'hint')", CHECK_FAILED},
      {"support and contradiction from one sighting", "INSERT INTO claim_sources VALUES (1, 1, 'contradiction')"},
      // semantic states
      {"second current version of a key", "UPDATE semantic_states SET status = 'current' WHERE id = 1",
       UNIQUE_FAILED},
      {"new current version of a key", STATE("", "") "; UPDATE semantic_states SET stable_key = 'k1' "
                                                     "WHERE id = last_insert_rowid()", UNIQUE_FAILED},
      {"another superseded version beside the current one",
       STATE("", "") "; UPDATE semantic_states SET stable_key = 'k1', status = 'superseded' "
                     "WHERE id = last_insert_rowid()"},
      {"current versions of two keys", STATE("", "")},
      {"every state class",
       "UPDATE semantic_states SET state_class = 'event' WHERE id = 2; "
       "UPDATE semantic_states SET state_class = 'decision' WHERE id = 2; "
       "UPDATE semantic_states SET state_class = 'commitment' WHERE id = 2; "
       "UPDATE semantic_states SET state_class = 'open_question' WHERE id = 2; "
       "UPDATE semantic_states SET state_class = 'outcome' WHERE id = 2; "
       "UPDATE semantic_states SET state_class = 'belief' WHERE id = 2; "
       "UPDATE semantic_states SET state_class = 'policy_signal' WHERE id = 2"},
      {"unknown state class", "UPDATE semantic_states SET state_class = 'rumour' WHERE id = 2", CHECK_FAILED},
      {"unknown state status", "UPDATE semantic_states SET status = 'archived' WHERE id = 1", CHECK_FAILED},
      {"every state status", "UPDATE semantic_states SET status = 'contradicted' WHERE id = 1; "
                             "UPDATE semantic_states SET status = 'withdrawn' WHERE id = 1"},
      {"unknown state authority", "UPDATE semantic_states SET authority = 'guessed' WHERE id = 1", CHECK_FAILED},
      {"unknown state epistemic status", "UPDATE semantic_states SET epistemic_status = 'sure' WHERE id = 1",
       CHECK_FAILED},
      {"epistemic status has no default",
       "INSERT INTO semantic_states (stable_key, state_class, predicate, value, status, authority, valid_from_ms, "
       "compiler_version, created_at_ms) VALUES ('k2', 'event', 'occurrence', 'recorded', 'current', 'inferred', 5, "
       "'c1', 5)", NOT_NULL_FAILED},
      {"state of a missing claim", STATE(", claim_id", ", 99"), FK_FAILED},
      {"state in a missing scope", STATE(", scope_id", ", 99"), FK_FAILED},
      {"empty state key", "UPDATE semantic_states SET stable_key = '' WHERE id = 1", CHECK_FAILED},
      {"empty state predicate", "UPDATE semantic_states SET predicate = '' WHERE id = 1", CHECK_FAILED},
      {"empty state value", "UPDATE semantic_states SET value = '' WHERE id = 1", CHECK_FAILED},
      {"empty compiler version", "UPDATE semantic_states SET compiler_version = '' WHERE id = 1", CHECK_FAILED},
      {"valid until before valid from", "UPDATE semantic_states SET valid_to_ms = -1 WHERE id = 1", CHECK_FAILED},
      {"valid for an instant", "UPDATE semantic_states SET valid_to_ms = valid_from_ms WHERE id = 1"},
      {"unknown state source role", "INSERT INTO semantic_state_sources VALUES (1, 3, 'echo')", CHECK_FAILED},
      // transitions
      {"held contradiction", TRANSITION("", "") "; UPDATE semantic_transitions SET admission_reason = "
                                                "'held_contradiction' WHERE id = last_insert_rowid()"},
      {"unknown admission reason", TRANSITION("", "") "; UPDATE semantic_transitions SET admission_reason = "
                                                      "'forced' WHERE id = last_insert_rowid()", CHECK_FAILED},
      {"every transition kind",
       "UPDATE semantic_transitions SET transition_kind = 'created' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'reinforced' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'contradicted' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'superseded' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'advanced' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'blocked' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'reopened' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'invalidated' WHERE id = 2; "
       "UPDATE semantic_transitions SET transition_kind = 'resolved' WHERE id = 2"},
      {"unknown transition kind", "UPDATE semantic_transitions SET transition_kind = 'paused' WHERE id = 2",
       CHECK_FAILED},
      {"from a version to itself", TRANSITION(", prior_state_id", ", 2"), CHECK_FAILED},
      {"empty transition key", "UPDATE semantic_transitions SET stable_key = '' WHERE id = 1", CHECK_FAILED},
      {"empty transition compiler", "UPDATE semantic_transitions SET compiler_version = '' WHERE id = 1",
       CHECK_FAILED},
      {"transition to a missing version", TRANSITION("", "") "; UPDATE semantic_transitions SET current_state_id = 99 "
                                                           "WHERE id = last_insert_rowid()", FK_FAILED},
      {"transition source twice", "INSERT INTO semantic_transition_sources VALUES (2, 2)", UNIQUE_FAILED},
  });
}

// Checks the support rule. A claim or state lasts only while it has a 'support' source, so losing
// its last support deletes it, whether through the sighting, the sighting's frame or the source
// row. Contradiction sources neither keep a row alive nor take it down. Deleting a state also
// deletes the transitions that end at it, along with their sources and delivery outcomes, and
// nulls prior_state_id in transitions that start from it.
TEST(SchemaSemantic, SupportRuleAndCascades) {
  Connection conn = semantic_world();
  // Deleting sighting 1 removes state 1, the transition 1 that ends at it, and outcome 1.
  // Transition 2 keeps outcome 2 but loses its prior. Deleting sighting 5 only drops state 2's
  // contradiction row, leaving 2 state sources. With a second support added, deleting sighting 2
  // keeps both the state and the claim. Deleting node 4 takes everything about it, yet scope 1
  // survives because it rests on an objective rather than a node.
  run_cases(conn, {
      {"the only support of a state and a claim forgotten", "DELETE FROM sightings WHERE id = 1", {},
       {{"SELECT count(*) FROM semantic_states WHERE id = 1", 0},
        {"SELECT count(*) FROM semantic_transitions WHERE id = 1", 0},
        {"SELECT count(*) FROM semantic_transition_sources WHERE transition_id = 1", 0},
        {"SELECT count(*) FROM delivery_outcomes WHERE transition_id = 1", 0},
        {"SELECT count(*) FROM semantic_transitions WHERE id = 2 AND prior_state_id IS NULL", 1},
        {"SELECT count(*) FROM delivery_outcomes WHERE id = 2", 1},
        {"SELECT count(*) FROM semantic_states WHERE id = 2", 1},
        {"SELECT count(*) FROM claims", 0},
        {"SELECT count(*) FROM claim_sources", 0}}},
      {"its frame forgotten", "DELETE FROM frames WHERE id = 1", {},
       {{"SELECT count(*) FROM semantic_states WHERE id = 1", 0}, {"SELECT count(*) FROM claims", 0}}},
      {"a contradiction-only source removed", "DELETE FROM semantic_state_sources WHERE role = 'contradiction'", {},
       {{"SELECT count(*) FROM semantic_states", 2}}},
      {"the contradicting sighting forgotten", "DELETE FROM sightings WHERE id = 5", {},
       {{"SELECT count(*) FROM semantic_states", 2},
        {"SELECT count(*) FROM claims", 1},
        {"SELECT count(*) FROM semantic_state_sources", 2}}},
      {"a contradiction keeps nothing alive", "DELETE FROM semantic_state_sources WHERE state_id = 2 AND "
                                              "role = 'support'", {},
       {{"SELECT count(*) FROM semantic_states WHERE id = 2", 0},
        {"SELECT count(*) FROM semantic_transitions", 1},
        {"SELECT count(*) FROM delivery_outcomes", 1}}},
      {"one of two supports removed",
       "INSERT INTO semantic_state_sources VALUES (2, 3, 'support'); "
       "INSERT INTO claim_sources VALUES (1, 2, 'support'); DELETE FROM sightings WHERE id = 2", {},
       {{"SELECT count(*) FROM semantic_states WHERE id = 2", 1}, {"SELECT count(*) FROM claims", 1}}},
      {"a claim taken by its last support removed directly", "DELETE FROM claim_sources WHERE role = 'support'", {},
       {{"SELECT count(*) FROM claims", 0}}},
      {"a claim takes its states", "UPDATE semantic_states SET claim_id = 1 WHERE id = 2; DELETE FROM claims", {},
       {{"SELECT count(*) FROM semantic_states", 1},
        {"SELECT count(*) FROM semantic_transitions", 1},
        {"SELECT count(*) FROM semantic_transitions WHERE prior_state_id IS NULL", 1}}},
      {"a scope takes its claims, states and participants",
       "UPDATE semantic_states SET scope_id = 1 WHERE id = 1; DELETE FROM work_scopes", {},
       {{"SELECT count(*) FROM claims", 0},
        {"SELECT count(*) FROM semantic_states", 1},
        {"SELECT count(*) FROM work_scope_participants", 0}}},
      {"the subject node takes claims, states and transitions", "DELETE FROM nodes WHERE id = 4", {},
       {{"SELECT count(*) FROM claims", 0},
        {"SELECT count(*) FROM semantic_states", 0},
        {"SELECT count(*) FROM semantic_transitions", 0},
        {"SELECT count(*) FROM semantic_transition_sources", 0},
        {"SELECT count(*) FROM delivery_outcomes", 0},
        {"SELECT count(*) FROM work_scopes", 1}}},
  });
}

// Checks that deleting an anchor node or session leaves each scope in place. The anchor column is
// nulled. A scope keeps its specificity while its remaining anchors still satisfy the rule, and
// otherwise falls to 'unresolved' with every anchor cleared.
TEST(SchemaSemantic, ScopesYieldToForget) {
  Connection conn = world();
  // 10: explicit, only its task.        11: explicit, task and an objective.
  // 12: explicit, task and incident.    13: session_project, session and project.
  // 14: session_project, session only.  15: session_project, project only.
  exec_ok(conn, R"sql(
    INSERT INTO work_scopes (id, stable_key, actor_kind, authority_boundary, specificity, objective, session_id,
                             project_node_id, task_node_id, incident_node_id, started_at_ms, created_at_ms)
      VALUES (10, 's10', 'agent', 'personal', 'explicit', NULL, NULL, NULL, 4, NULL, 0, 0),
             (11, 's11', 'agent', 'personal', 'explicit', 'fix it', NULL, NULL, 4, NULL, 0, 0),
             (12, 's12', 'agent', 'personal', 'explicit', NULL, NULL, NULL, 4, 3, 0, 0),
             (13, 's13', 'agent', 'personal', 'session_project', NULL, 1, 2, NULL, NULL, 0, 0),
             (14, 's14', 'agent', 'personal', 'session_project', NULL, 1, NULL, NULL, NULL, 0, 0),
             (15, 's15', 'agent', 'personal', 'session_project', NULL, NULL, 2, NULL, NULL, 0, 0);
  )sql");
  // Renders a scope as specificity:session:project:task:incident, with '-' for NULL. For example,
  // scope 12 after its task is deleted reads explicit:-:-:-:3.
  auto state = [](int id) {
    return "SELECT specificity || ':' || ifnull(session_id, '-') || ':' || ifnull(project_node_id, '-') || ':' || "
           "ifnull(task_node_id, '-') || ':' || ifnull(incident_node_id, '-') FROM work_scopes WHERE id = " +
           std::to_string(id);
  };
  // Lets the task and incident deletes be rewound, so nodes 3 and 4 are back before the session
  // and project part begins.
  exec_ok(conn, "SAVEPOINT t");
  exec_ok(conn, "DELETE FROM nodes WHERE id = 4");
  // Scope 10 had only its task, so it falls to unresolved.
  EXPECT_EQ(text(conn, state(10)), "unresolved:-:-:-:-");
  // Scope 11 stays explicit because its objective is text, which no node or session delete can
  // clear.
  EXPECT_EQ(text(conn, state(11)), "explicit:-:-:-:-");
  // Incident 3 alone is still a valid explicit anchor.
  EXPECT_EQ(text(conn, state(12)), "explicit:-:-:-:3");
  exec_ok(conn, "DELETE FROM nodes WHERE id = 3");  // scope 12's other anchor, now its only one
  // With neither task nor incident left, the scope cannot stay explicit.
  EXPECT_EQ(text(conn, state(12)), "unresolved:-:-:-:-");
  // ROLLBACK TO rewinds but keeps the savepoint open, so the statements below still run inside it.
  exec_ok(conn, "ROLLBACK TO t");

  // Session 1 anchors scopes 13 and 14.
  exec_ok(conn, "DELETE FROM agent_sessions WHERE id = 1");
  // Scope 13 still has project 2, so only its session is cleared.
  EXPECT_EQ(text(conn, state(13)), "session_project:-:2:-:-");
  // Scope 14 had only the session, so it falls to unresolved.
  EXPECT_EQ(text(conn, state(14)), "unresolved:-:-:-:-");
  // Project node 2 anchors scopes 13 and 15.
  exec_ok(conn, "DELETE FROM nodes WHERE id = 2");
  // Scope 13 has now lost both of its anchors.
  EXPECT_EQ(text(conn, state(13)), "unresolved:-:-:-:-");
  EXPECT_EQ(text(conn, state(15)), "unresolved:-:-:-:-");
  // All six scopes are still here: each delete downgraded a scope instead of removing it.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM work_scopes"), 6);
}

// Deleting only the project of a session_project scope must leave it session_project, with session
// 1 kept and the project nulled, because the session alone still satisfies the rule.
TEST(SchemaSemantic, ProjectForgetLeavesAScopeThatStillHasItsSession) {
  Connection conn = world();
  exec_ok(conn, "INSERT INTO work_scopes (id, stable_key, actor_kind, authority_boundary, specificity, session_id, "
                "project_node_id, started_at_ms, created_at_ms) "
                "VALUES (1, 's', 'agent', 'personal', 'session_project', 1, 2, 0, 0)");
  // Node 2 is the scope's project anchor.
  exec_ok(conn, "DELETE FROM nodes WHERE id = 2");
  EXPECT_EQ(text(conn, "SELECT specificity || ':' || session_id || ':' || ifnull(project_node_id, '-') "
                       "FROM work_scopes"),
            "session_project:1:-");
}

#undef SCOPE
#undef STATE
#undef TRANSITION
#undef CLAIM

}  // namespace
}  // namespace vesk_store::testing
