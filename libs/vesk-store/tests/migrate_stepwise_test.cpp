// Stores of every older version reach the same schema as a new one, and the rebuild rungs carry
// their rows (with ids, references and id sequences) across.
#include <gtest/gtest.h>

#include "schema_fixture.h"
#include "vesk_store/migrate.h"

namespace vesk_store::testing {
namespace {

// The reference is the schema_objects list of a store built straight to the newest version. Every
// older version is built, migrated, and must produce the same list. Any rung that leaves a
// different table, index, trigger or view text fails here, with the starting version shown in the
// trace.
TEST(MigrateStepwise, EveryOlderVersionReachesTheSchemaOfANewStore) {
  Connection fresh = migrated_memory();
  auto expected = migrate::schema_objects(fresh);
  ASSERT_TRUE(expected.has_value());
  // The loop starts at version 1 and stops before SUPPORTED_VERSION. A store already at that
  // version is the reference itself.
  for (std::uint32_t version = 1; version < migrate::SUPPORTED_VERSION; ++version) {
    SCOPED_TRACE("from version " + std::to_string(version));
    Connection conn = open_memory();
    build_to(conn, version);
    ASSERT_TRUE(migrate::migrate(conn, 1).has_value());
    auto actual = migrate::schema_objects(conn);
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(*actual, *expected);
  }
}

// After the whole ladder, nothing may be named with a _v plus digit or _new suffix. No object's
// SQL may mention such a name either, which would be a reference to a table that should be gone.
TEST(MigrateStepwise, NoTableIsLeftBehindOrPointsAtOne) {
  Connection conn = migrated_memory();
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name GLOB '*_v[0-9]*' OR name GLOB '*_new' "
                         "OR sql GLOB '*_v[0-9][0-9]*' OR sql GLOB '*_new*'"),
            0);
  // blob_reads and its extractor index must also be absent from a fully migrated store.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM sqlite_master WHERE name IN ('blob_reads', 'idx_blob_reads_extractor')"),
            0);
}

// Rows written under the old shapes, carried through rungs 3, 8, 20, 21, 23, 26 and 27.
TEST(MigrateStepwise, RebuildsKeepRowsIdsReferencesAndSequences) {
  // Starting at version 2 lets rows be written in the old shapes that later rebuild rungs must
  // carry.
  Connection conn = open_memory();
  build_to(conn, 2);
  // Ids are fixed, and the sightings' ids 7 and 9 are not contiguous, so the later checks can see
  // ids survive. Node 1 is retired into node 2 before any retirement time exists.
  exec_ok(conn, R"sql(
    INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms)
      VALUES (1, 'd', 100, 100, 0, 0);
    INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 's');
    INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind,
                        width_px, height_px, src_width_px, src_height_px)
      VALUES (1, 1, 0, 0, 1, 'manual', 1, 1, 1, 1), (2, 1, 1, 0, 1, 'manual', 1, 1, 1, 1);
    INSERT INTO nodes (id, node_type, label, created_at_ms) VALUES (1, 'file', 'a', 0), (2, 'file', 'b', 0);
    UPDATE nodes SET retired_into_id = 2 WHERE id = 1;
    INSERT INTO sightings (id, node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key)
      VALUES (7, 1, 1, 10, 'ocr', 'x', 'k1'), (9, 2, 2, 20, 'ax', 'x', 'k2');
  )sql");

  // Building stepwise to 18 runs rungs 3 and 8 over these rows.
  build_to(conn, 18);
  // Rung 3 rebuilt sightings: same ids, second anchor empty. Rung 8 marked the old retirement.
  EXPECT_EQ(text(conn, "SELECT group_concat(id || ':' || frame_id || ':' || ifnull(session_message_id, '-'), ' ') "
                       "FROM sightings"),
            "7:1:- 9:2:-");
  // Node 1 was retired into node 2 before rung 8, so it gets retired_at_ms 0. Node 2 stays NULL,
  // shown as 'live'.
  EXPECT_EQ(scalar(conn, "SELECT retired_at_ms FROM nodes WHERE id = 1"), 0);
  EXPECT_EQ(text(conn, "SELECT ifnull(retired_at_ms, 'live') FROM nodes WHERE id = 2"), "live");

  // Semantic rows under rung 18's shape, with the newest state and transition deleted so that
  // the id sequences run ahead of the surviving rows.
  exec_ok(conn, R"sql(
    INSERT INTO semantic_states (id, stable_key, state_class, predicate, value, status, authority,
                                 valid_from_ms, compiler_version, created_at_ms)
      VALUES (1, 'k', 'blocker', 'lifecycle', 'open', 'superseded', 'observed', 1, 'c', 1),
             (2, 'k', 'blocker', 'lifecycle', 'resolved', 'current', 'observed', 2, 'c', 2),
             (3, 'gone', 'decision', 'lifecycle', 'open', 'current', 'observed', 3, 'c', 3);
    INSERT INTO semantic_state_sources (state_id, sighting_id, role) VALUES (1, 7, 'support'), (2, 9, 'support');
    INSERT INTO semantic_transitions (id, stable_key, transition_kind, prior_state_id, current_state_id,
                                      admission_reason, compiler_version, created_at_ms)
      VALUES (1, 'k', 'created', NULL, 1, 'admitted_transition', 'c', 1),
             (2, 'k', 'resolved', 1, 2, 'admitted_transition', 'c', 2),
             (3, 'gone', 'created', NULL, 3, 'admitted_transition', 'c', 3);
    INSERT INTO semantic_transition_sources (transition_id, sighting_id) VALUES (2, 9);
    DELETE FROM semantic_states WHERE id = 3;
  )sql");
  // Deleting state 3 also removed transition 3, which named it. Both tables now have sequences at
  // 3 while their surviving rows stop at id 2.
  ASSERT_EQ(scalar(conn, "SELECT count(*) FROM semantic_transitions"), 2);

  // Rungs 19 to 21 include the rebuilds 20 and 21. semantic_states keeps its sequence at 3
  // although its highest row is 2, and each row reads epistemic_status 'supported'.
  build_to(conn, 21);
  EXPECT_EQ(scalar(conn, "SELECT seq FROM sqlite_sequence WHERE name = 'semantic_states'"), 3);
  EXPECT_EQ(text(conn, "SELECT group_concat(id || ':' || epistemic_status, ' ') FROM semantic_states"),
            "1:supported 2:supported");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM semantic_state_sources"), 2);
  // ifnull shows a NULL prior state as '-', so "1:->1" is transition 1 creating state 1 from
  // nothing.
  EXPECT_EQ(text(conn, "SELECT group_concat(id || ':' || ifnull(prior_state_id, '-') || '>' || current_state_id, ' ') "
                       "FROM semantic_transitions"),
            "1:->1 2:1>2");

  // Outcome 2 is deleted, so the delivery_outcomes sequence runs to 2 over one row. Feedback 1 and
  // 4 are source-level judgements with no source row, 3 has one, and 2 is claim-level.
  exec_ok(conn, R"sql(
    INSERT INTO delivery_outcomes (id, package_id, transition_id, destination, outcome, observed_at_ms)
      VALUES (1, 'p1', 2, 'agent', 'shown', 5), (2, 'p2', 2, 'human', 'opened', 6);
    DELETE FROM delivery_outcomes WHERE id = 2;
    INSERT INTO claim_feedback (id, claim_text, judgement, created_at_ms)
      VALUES (1, 'orphaned stale', 'stale', 1), (2, 'claim-level', 'fact_wrong', 1),
             (3, 'still sourced', 'source_unsupported', 1), (4, 'orphaned unsupported', 'source_unsupported', 1);
    INSERT INTO claim_feedback_sources (feedback_id, frame_id) VALUES (3, 1);
    -- Older predicates that rung 27 rewrites, and ones it must leave alone.
    INSERT INTO semantic_states (id, stable_key, state_class, predicate, value, status, authority,
                                 valid_from_ms, compiler_version, created_at_ms, epistemic_status)
      VALUES (10, 'b1', 'blocker', 'lifecycle', 'open', 'current', 'observed', 1, 'c', 1, 'supported'),
             (11, 'b2', 'blocker', 'lifecycle', 'snoozed', 'current', 'observed', 1, 'c', 1, 'supported'),
             (12, 'd1', 'decision', 'lifecycle', 'open', 'current', 'observed', 1, 'c', 1, 'supported'),
             (13, 'd2', 'decision', 'lifecycle', 'resolved', 'current', 'observed', 1, 'c', 1, 'supported'),
             (14, 'e1', 'event', 'lifecycle', 'open', 'current', 'observed', 1, 'c', 1, 'supported'),
             (15, 'o1', 'outcome', 'lifecycle', 'resolved', 'current', 'observed', 1, 'c', 1, 'supported'),
             (16, 'c1', 'commitment', 'lifecycle', 'open', 'current', 'observed', 1, 'c', 1, 'supported'),
             (17, 'q1', 'open_question', 'lifecycle', 'resolved', 'current', 'observed', 1, 'c', 1, 'supported'),
             (18, 'b3', 'blocker', 'severity', 'open', 'current', 'observed', 1, 'c', 1, 'supported');
  )sql");

  // Runs rungs 22 onward to the newest version. Rung 27 must then turn blocker lifecycle
  // open/resolved/snoozed into blocking active/cleared/snoozed, decision open/resolved into
  // standing made/reversed, and event or outcome into occurrence:recorded. Commitments, open
  // questions and the severity predicate must stay as they were.
  ASSERT_TRUE(migrate::migrate(conn, 1).has_value());

  // Rung 23 removed the source-level corrections left without a source.
  EXPECT_EQ(text(conn, "SELECT group_concat(id, ' ') FROM claim_feedback"), "2 3");
  // Rung 26 carried transitions, their sources and the outcomes naming them.
  EXPECT_EQ(text(conn, "SELECT group_concat(id || ':' || ifnull(prior_state_id, '-') || '>' || current_state_id, ' ') "
                       "FROM semantic_transitions"),
            "1:->1 2:1>2");
  // Only transition 2 had a source row, and only outcome 1, naming transition 2, survived; each is
  // carried unchanged.
  EXPECT_EQ(text(conn, "SELECT group_concat(transition_id || ':' || sighting_id) FROM semantic_transition_sources"),
            "2:9");
  EXPECT_EQ(text(conn, "SELECT group_concat(id || ':' || transition_id) FROM delivery_outcomes"), "1:2");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM pragma_foreign_key_check"), 0);

  // Ids deleted before the rebuilds are never handed out again.
  for (const char* name : {"semantic_states", "semantic_transitions", "delivery_outcomes"}) {
    // Each rebuilt table keeps exactly one sqlite_sequence row; zero would mean a rebuild dropped
    // its sequence.
    EXPECT_EQ(scalar(conn, std::string("SELECT count(*) FROM sqlite_sequence WHERE name = '") + name + "'"), 1) << name;
  }
  // These rows give no id, so the sequences choose them.
  exec_ok(conn, R"sql(
    INSERT INTO semantic_states (stable_key, state_class, predicate, value, status, authority,
                                 valid_from_ms, compiler_version, created_at_ms, epistemic_status)
      VALUES ('n', 'belief', 'p', 'v', 'current', 'inferred', 1, 'c', 1, 'supported');
    INSERT INTO semantic_transitions (stable_key, transition_kind, current_state_id, admission_reason,
                                      compiler_version, created_at_ms)
      VALUES ('k', 'reinforced', 2, 'held_contradiction', 'c', 9);
    INSERT INTO delivery_outcomes (package_id, destination, outcome, observed_at_ms) VALUES ('p3', 'agent', 'used', 7);
  )sql");
  // The highest id used so far is 18, so the new state gets 19. Transitions continue from sequence
  // 3 to 4, though the highest surviving id is 2. Outcomes continue from 2 to 3, though only id 1
  // survives.
  EXPECT_EQ(scalar(conn, "SELECT max(id) FROM semantic_states"), 19);
  EXPECT_EQ(scalar(conn, "SELECT max(id) FROM semantic_transitions"), 4);
  EXPECT_EQ(scalar(conn, "SELECT max(id) FROM delivery_outcomes"), 3);

  // Rung 27's rewrite of the lifecycle predicates.
  EXPECT_EQ(text(conn, "SELECT group_concat(id || '=' || predicate || ':' || value, ' ') FROM "
                       "(SELECT * FROM semantic_states WHERE id BETWEEN 1 AND 18 ORDER BY id)"),
            "1=blocking:active 2=blocking:cleared 10=blocking:active 11=blocking:snoozed 12=standing:made "
            "13=standing:reversed 14=occurrence:recorded 15=occurrence:recorded 16=lifecycle:open "
            "17=lifecycle:resolved 18=severity:open");
}

}  // namespace
}  // namespace vesk_store::testing
