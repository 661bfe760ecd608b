// Agent sessions, tombstones, profiles, claim corrections, interjections and delivery outcomes.
#include <gtest/gtest.h>

#include "schema_fixture.h"

namespace vesk_store::testing {
namespace {

// Worked cases: "same id from another agent" reuses ext-1 under claude-code and is accepted, so
// uniqueness covers the agent and external id together. "tombstone of any session id" names
// session 12345, which does not exist, and is accepted, so tombstones carry no foreign key to
// sessions. "blank claim" shows that a claim made only of spaces is refused just like an empty
// one.
TEST(SchemaFeedback, Constraints) {
  Connection conn = world();
  // In "every interjection outcome", node 4 exists, and a NULL node, confidence or sources value
  // is accepted, with confidence 0.0 and 1.0 both inside the range. "muted and encouraged at once"
  // fails on UNIQUE, so each item kind holds one stance. A delivery outcome may omit its
  // transition, but transition 9 names none and fails the foreign key.
  run_cases(conn, {
      // sessions
      {"same conversation twice", "INSERT INTO agent_sessions (agent, external_id, source_path, started_at_ms, "
                                  "ingested_at_ms) VALUES ('codex', 'ext-1', '/t/other.jsonl', 0, 0)", UNIQUE_FAILED},
      {"same id from another agent", "INSERT INTO agent_sessions (agent, external_id, source_path, started_at_ms, "
                                     "ingested_at_ms) VALUES ('claude-code', 'ext-1', '/t/2.jsonl', 0, 0)"},
      {"transcript stamp", "UPDATE agent_sessions SET source_size_bytes = 10, source_mtime_ns = 1700000000123456789"},
      {"same position twice", "INSERT INTO session_messages (session_id, seq, role, text, observed_at_ms) "
                              "VALUES (1, 0, 'user', 'again', 0)", UNIQUE_FAILED},
      {"negative position", "UPDATE session_messages SET seq = -1 WHERE id = 1", CHECK_FAILED},
      {"unknown role", "UPDATE session_messages SET role = 'agent' WHERE id = 1", CHECK_FAILED},
      {"every role", "UPDATE session_messages SET role = 'system' WHERE id = 1; "
                     "UPDATE session_messages SET role = 'tool' WHERE id = 2; "
                     "UPDATE session_messages SET role = 'user' WHERE id = 1; "
                     "UPDATE session_messages SET role = 'assistant' WHERE id = 1"},
      {"message of a missing session", "INSERT INTO session_messages (session_id, seq, role, text, observed_at_ms) "
                                       "VALUES (9, 0, 'user', 'x', 0)", FK_FAILED},
      {"tombstone of any session id", "INSERT INTO session_message_tombstones VALUES (12345, 3, 0)"},
      {"negative tombstone position", "INSERT INTO session_message_tombstones VALUES (1, -1, 0)", CHECK_FAILED},
      {"tombstone twice", "INSERT INTO session_message_tombstones VALUES (1, 3, 0), (1, 3, 1)", UNIQUE_FAILED},
      {"forgotten twice", "INSERT INTO forgotten_sessions VALUES ('codex', 'e', 0), ('codex', 'e', 1)", UNIQUE_FAILED},
      // profiles
      {"empty profile", "INSERT INTO profiles (extractor, body, generated_at_ms) VALUES ('p', '', 0)", CHECK_FAILED},
      {"profile defaults", "INSERT INTO profiles (extractor, body, generated_at_ms) VALUES ('p', 'text', 0)", {},
       {{"SELECT uncited_dropped FROM profiles", 0}}},
      {"citation of a missing node", "INSERT INTO profiles (id, extractor, body, generated_at_ms) "
                                     "VALUES (1, 'p', 'text', 0); INSERT INTO profile_sources VALUES (1, 99)",
       FK_FAILED},
      // claim corrections
      {"blank claim", "INSERT INTO claim_feedback (claim_text, judgement, created_at_ms) VALUES ('   ', 'stale', 0)",
       CHECK_FAILED},
      {"empty claim", "INSERT INTO claim_feedback (claim_text, judgement, created_at_ms) VALUES ('', 'stale', 0)",
       CHECK_FAILED},
      {"unknown judgement", "INSERT INTO claim_feedback (claim_text, judgement, created_at_ms) "
                            "VALUES ('c', 'rude', 0)", CHECK_FAILED},
      {"every judgement", "INSERT INTO claim_feedback (claim_text, judgement, created_at_ms) "
                          "VALUES ('a', 'fact_wrong', 0), ('b', 'source_unsupported', 0), ('c', 'stale', 0)"},
      {"source of a missing frame", "INSERT INTO claim_feedback (id, claim_text, judgement, created_at_ms) "
                                    "VALUES (1, 'c', 'stale', 0); INSERT INTO claim_feedback_sources VALUES (1, 99)",
       FK_FAILED},
      // interjections
      {"unknown interjection outcome", "INSERT INTO interjection_outcomes (item_kind, outcome, at_ms) "
                                       "VALUES ('task', 'ignored', 0)", CHECK_FAILED},
      {"every interjection outcome",
       "INSERT INTO interjection_outcomes (node_id, item_kind, outcome, confidence, sources, at_ms) "
       "VALUES (4, 'task', 'shown', 0.0, 0, 0), (NULL, 'task', 'opened', 1.0, 3, 0), "
       "(4, 'decision', 'dismissed', NULL, NULL, 0), (NULL, 'open_question', 'held_back', 0.5, 1, 0)"},
      {"interjection confidence above one", "INSERT INTO interjection_outcomes (item_kind, outcome, confidence, at_ms) "
                                            "VALUES ('task', 'shown', 1.1, 0)", CHECK_FAILED},
      {"interjection confidence below zero",
       "INSERT INTO interjection_outcomes (item_kind, outcome, confidence, at_ms) VALUES ('task', 'shown', -0.1, 0)",
       CHECK_FAILED},
      {"negative sources", "INSERT INTO interjection_outcomes (item_kind, outcome, sources, at_ms) "
                           "VALUES ('task', 'shown', -1, 0)", CHECK_FAILED},
      {"muted and encouraged at once", "INSERT INTO interjection_kind_policy VALUES ('task', 'muted', 0), "
                                       "('task', 'encouraged', 1)", UNIQUE_FAILED},
      {"unknown stance", "INSERT INTO interjection_kind_policy VALUES ('task', 'ignored', 0)", CHECK_FAILED},
      // delivery outcomes
      {"delivery outcome without transition", "INSERT INTO delivery_outcomes (package_id, destination, outcome, "
                                              "observed_at_ms) VALUES ('pkg', 'agent', 'used', 0)"},
      {"empty package id", "INSERT INTO delivery_outcomes (package_id, destination, outcome, observed_at_ms) "
                           "VALUES ('', 'agent', 'used', 0)", CHECK_FAILED},
      {"unknown destination", "INSERT INTO delivery_outcomes (package_id, destination, outcome, observed_at_ms) "
                              "VALUES ('pkg', 'mcp', 'used', 0)", CHECK_FAILED},
      {"unknown delivery outcome", "INSERT INTO delivery_outcomes (package_id, destination, outcome, observed_at_ms) "
                                   "VALUES ('pkg', 'human', 'liked', 0)", CHECK_FAILED},
      {"every delivery outcome",
       "INSERT INTO delivery_outcomes (package_id, destination, outcome, observed_at_ms) SELECT 'pkg', 'human', "
       "value, 0 FROM json_each('[\"shown\",\"opened\",\"dismissed\",\"auto_closed\",\"muted\",\"used\"]')",
       {}, {{"SELECT count(*) FROM delivery_outcomes", 6}}},
      {"outcome of a missing transition", "INSERT INTO delivery_outcomes (package_id, transition_id, destination, "
                                          "outcome, observed_at_ms) VALUES ('pkg', 9, 'agent', 'used', 0)", FK_FAILED},
  });
}

// Message 1 is the only message carrying a sighting (id 4). Deleting session 1 therefore removes
// both messages and that sighting, leaving 4 of 5. The tombstone and the forgotten_sessions row
// must survive, showing neither depends on the session row.
TEST(SchemaFeedback, SessionsGoWithTheirMessagesButTombstonesStay) {
  Connection conn = world();
  // These rows are seeded ahead of the delete so the checks can show they outlive it.
  exec_ok(conn, "INSERT INTO session_message_tombstones VALUES (1, 5, 0); "
                "INSERT INTO forgotten_sessions VALUES ('codex', 'ext-1', 0)");
  run_cases(conn, {
      {"session forgotten", "DELETE FROM agent_sessions WHERE id = 1", {},
       {{"SELECT count(*) FROM session_messages", 0},
        {"SELECT count(*) FROM sightings WHERE id = 4", 0},
        {"SELECT count(*) FROM sightings", 4},
        {"SELECT count(*) FROM session_message_tombstones", 1},
        {"SELECT count(*) FROM forgotten_sessions", 1}}},
  });
}

// Profile 1 cites nodes 1, 2 and 3, and profile 2 cites node 2 only. The cases trace how losing
// any single citation takes the whole profile with it.
TEST(SchemaFeedback, ProfilesDieWithAnyOfTheirCitations) {
  Connection conn = world();
  exec_ok(conn, "INSERT INTO profiles (id, extractor, body, generated_at_ms) VALUES (1, 'p', 'cites three', 0), "
                "(2, 'p', 'cites one', 1); "
                "INSERT INTO profile_sources VALUES (1, 1), (1, 2), (1, 3), (2, 2)");
  // Each case starts again from the seeded rows. Removing the citation of node 3 drops profile 1
  // and its other two citation rows, while profile 2 stays. Deleting node 2, cited by both,
  // removes both profiles and all four citation rows. Deleting profile 1 directly removes its
  // three citation rows and leaves profile 2 with its single row, so both counts are 1.
  run_cases(conn, {
      {"one citation removed", "DELETE FROM profile_sources WHERE profile_id = 1 AND node_id = 3", {},
       {{"SELECT count(*) FROM profiles WHERE id = 1", 0},
        {"SELECT count(*) FROM profile_sources WHERE profile_id = 1", 0},
        {"SELECT count(*) FROM profiles WHERE id = 2", 1}}},
      {"a cited node forgotten", "DELETE FROM nodes WHERE id = 2", {},
       {{"SELECT count(*) FROM profiles", 0}, {"SELECT count(*) FROM profile_sources", 0}}},
      {"the profile itself deleted", "DELETE FROM profiles WHERE id = 1", {},
       {{"SELECT count(*) FROM profile_sources", 1}, {"SELECT count(*) FROM profiles", 1}}},
  });
}

// Seeds four corrections: 1 (stale) and 2 (fact_wrong), each sourced only by frame 1; 3
// (source_unsupported), sourced by frames 1 and 2; and 4 (fact_wrong) with no source. The cases
// show which judgements are deleted when their sources go.
TEST(SchemaFeedback, SourceLevelCorrectionsDieWithTheirLastSource) {
  Connection conn = world();
  exec_ok(conn, R"sql(
    INSERT INTO claim_feedback (id, claim_text, judgement, created_at_ms)
      VALUES (1, 'stale one', 'stale', 0), (2, 'wrong fact', 'fact_wrong', 0),
             (3, 'two sources', 'source_unsupported', 0), (4, 'unsourced fact', 'fact_wrong', 0);
    INSERT INTO claim_feedback_sources VALUES (1, 1), (2, 1), (3, 1), (3, 2);
  )sql");
  // Deleting frames 1 and 2 together removes correction 3 along with 1, leaving 2 and 4, hence a
  // count of 2. Deleting a source row directly has the same effect as losing its frame. Deleting
  // correction 3 itself cascades to its two source rows and leaves three corrections.
  run_cases(conn, {
      {"last source frame of a stale correction", "DELETE FROM frames WHERE id = 1", {},
       {{"SELECT count(*) FROM claim_feedback WHERE id = 1", 0},
        {"SELECT count(*) FROM claim_feedback WHERE id = 2", 1},  // fact_wrong survives
        {"SELECT count(*) FROM claim_feedback WHERE id = 3", 1},  // one of two sources left
        {"SELECT count(*) FROM claim_feedback WHERE id = 4", 1}}},
      {"both source frames of an unsupported correction", "DELETE FROM frames WHERE id IN (1, 2)", {},
       {{"SELECT count(*) FROM claim_feedback WHERE id = 3", 0},
        {"SELECT count(*) FROM claim_feedback", 2}}},
      {"source row removed directly", "DELETE FROM claim_feedback_sources WHERE feedback_id = 1", {},
       {{"SELECT count(*) FROM claim_feedback WHERE id = 1", 0}}},
      {"correction deleted with its sources", "DELETE FROM claim_feedback WHERE id = 3", {},
       {{"SELECT count(*) FROM claim_feedback_sources WHERE feedback_id = 3", 0},
        {"SELECT count(*) FROM claim_feedback", 3}}},
  });
}

// One outcome names node 4 and the other names no node. After node 4 is deleted exactly one row
// remains, so the cascade reaches only the outcomes tied to that node.
TEST(SchemaFeedback, NodeForgetTakesItsInterjections) {
  Connection conn = world();
  exec_ok(conn, "INSERT INTO interjection_outcomes (node_id, item_kind, outcome, at_ms) "
                "VALUES (4, 'task', 'shown', 0), (NULL, 'task', 'shown', 0)");
  exec_ok(conn, "DELETE FROM nodes WHERE id = 4");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM interjection_outcomes"), 1);
}

}  // namespace
}  // namespace vesk_store::testing
