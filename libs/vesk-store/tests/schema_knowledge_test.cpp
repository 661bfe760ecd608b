// The knowledge graph tables, their cascades, the statistics views and the label index.
#include <gtest/gtest.h>

#include "schema_fixture.h"

namespace vesk_store::testing {
namespace {

// Builds a sightings INSERT by joining string literals, with observed_at_ms 1, source_kind 'ocr',
// extractor 'x' and dedup_key 'k' fixed. cols and vals must each start with a comma. For example,
// SIGHTING(", node_id, frame_id", ", 1, 1") becomes INSERT INTO sightings (observed_at_ms,
// source_kind, extractor, dedup_key, node_id, frame_id) VALUES (1, 'ocr', 'x', 'k', 1, 1), so only
// the target and anchor columns vary between cases.
#define SIGHTING(cols, vals)                                                                              \
  "INSERT INTO sightings (observed_at_ms, source_kind, extractor, dedup_key" cols ") VALUES (1, 'ocr', 'x', 'k'" \
  vals ")"

// Walks the knowledge tables one rule at a time. Each case pairs a statement with one of three
// expectations: no marker, meaning it must succeed; a failure marker such as CHECK_FAILED,
// UNIQUE_FAILED or FK_FAILED; or a list of follow-up queries with their expected values. The cases
// with no marker that list every enum value show that each listed value is accepted, so dropping
// one from the schema breaks the matching case.
TEST(SchemaKnowledge, Constraints) {
  // The expectations imply some of the world's rows. Node 1 is a 'file' labelled 'plan.md',
  // because adding that pair again fails while the same label as a 'topic' passes. An edge (1, 2,
  // 'part_of') already exists, because adding it again fails while the reverse passes.
  Connection conn = world();
  // Each case is read against the same starting rows: 'every method and state' inserts (1, 2,
  // 'alias') after 'pair lower id first' already did, which would collide if one case's changes
  // carried over. Merge pairs must name the lower id first and may repeat only under another
  // method. A vector's byte length must match its dim, as 2 dims with 8 bytes passes while 7 or 9
  // bytes fails. Rejections have no tie to an edge row. Two observations on one frame collide even
  // when they differ in outcome and time.
  run_cases(conn, {
      // nodes
      {"node defaults", "INSERT INTO nodes (node_type, label, created_at_ms) VALUES ('topic', 'x', 0)", {},
       {{"SELECT ownership = 'personal' AND promotable = 0 AND retired_at_ms IS NULL FROM nodes "
         "WHERE label = 'x'", 1}}},
      {"same type and label", "INSERT INTO nodes (node_type, label, created_at_ms) VALUES ('file', 'plan.md', 0)",
       UNIQUE_FAILED},
      {"same label, other type", "INSERT INTO nodes (node_type, label, created_at_ms) VALUES ('topic', 'plan.md', 0)"},
      {"unknown ownership", "UPDATE nodes SET ownership = 'team' WHERE id = 1", CHECK_FAILED},
      {"every ownership", "UPDATE nodes SET ownership = 'work' WHERE id = 1; UPDATE nodes SET ownership = 'shared' "
                          "WHERE id = 2; UPDATE nodes SET ownership = 'unknown' WHERE id = 3"},
      {"promotable 2", "UPDATE nodes SET promotable = 2 WHERE id = 1", CHECK_FAILED},
      {"retired into itself", "UPDATE nodes SET retired_into_id = 1 WHERE id = 1", CHECK_FAILED},
      {"retired into a missing node", "UPDATE nodes SET retired_into_id = 99 WHERE id = 1", FK_FAILED},
      // aliases
      {"alias twice for a node", "INSERT INTO node_aliases (node_id, alias, alias_kind, created_at_ms) "
                                 "VALUES (1, 'plan', 'user', 0), (1, 'plan', 'observed', 0)", UNIQUE_FAILED},
      {"every alias kind", "INSERT INTO node_aliases (node_id, alias, alias_kind, created_at_ms) "
                           "VALUES (1, 'a', 'observed', 0), (1, 'b', 'user', 0), (1, 'c', 'embedding', 0)"},
      {"unknown alias kind", "INSERT INTO node_aliases (node_id, alias, alias_kind, created_at_ms) "
                             "VALUES (1, 'a', 'guessed', 0)", CHECK_FAILED},
      // merge proposals
      {"pair lower id first", "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) "
                              "VALUES (1, 2, 'alias', 0.5, 0)", {},
       {{"SELECT state = 'proposed' FROM merge_candidates", 1}}},
      {"pair higher id first", "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) "
                               "VALUES (2, 1, 'alias', 0.5, 0)", CHECK_FAILED},
      {"pair with itself", "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) "
                           "VALUES (2, 2, 'alias', 0.5, 0)", CHECK_FAILED},
      {"pair twice by one method", "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) "
                                   "VALUES (1, 2, 'alias', 0.5, 0), (1, 2, 'alias', 0.7, 0)", UNIQUE_FAILED},
      {"every method and state",
       "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, state, created_at_ms) "
       "VALUES (1, 2, 'exact_normalized', 1, 'proposed', 0), (1, 2, 'alias', 1, 'accepted', 0), "
       "(1, 2, 'embedding', 1, 'rejected', 0)"},
      {"unknown method", "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) "
                         "VALUES (1, 2, 'vibes', 0.5, 0)", CHECK_FAILED},
      {"unknown state", "INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, state, created_at_ms) "
                        "VALUES (1, 2, 'alias', 0.5, 'maybe', 0)", CHECK_FAILED},
      // edges and rejections
      {"edge to itself", "INSERT INTO edges (src_node_id, dst_node_id, relation, created_at_ms) VALUES (1, 1, 'r', 0)",
       CHECK_FAILED},
      {"same edge twice", "INSERT INTO edges (src_node_id, dst_node_id, relation, created_at_ms) "
                          "VALUES (1, 2, 'part_of', 0)", UNIQUE_FAILED},
      {"reverse edge", "INSERT INTO edges (src_node_id, dst_node_id, relation, created_at_ms) "
                       "VALUES (2, 1, 'part_of', 0)"},
      {"rejection outlives its edge", "INSERT INTO edge_rejections VALUES (1, 2, 'part_of', 0); "
                                      "DELETE FROM edges WHERE id = 1",
       {}, {{"SELECT count(*) FROM edge_rejections", 1}}},
      // sightings: exactly one target and exactly one anchor
      {"node on a frame", SIGHTING(", node_id, frame_id", ", 1, 1")},
      {"edge on a message", SIGHTING(", edge_id, session_message_id", ", 1, 2")},
      {"both targets", SIGHTING(", node_id, edge_id, frame_id", ", 1, 1, 1"), CHECK_FAILED},
      {"no target", SIGHTING(", frame_id", ", 1"), CHECK_FAILED},
      {"both anchors", SIGHTING(", node_id, frame_id, session_message_id", ", 1, 1, 1"), CHECK_FAILED},
      {"no anchor", SIGHTING(", node_id", ", 1"), CHECK_FAILED},
      {"unknown source kind", "UPDATE sightings SET source_kind = 'guess' WHERE id = 1", CHECK_FAILED},
      {"every source kind", "UPDATE sightings SET source_kind = 'ax' WHERE id = 1; UPDATE sightings SET source_kind "
                            "= 'url' WHERE id = 2; UPDATE sightings SET source_kind = 'user' WHERE id = 3; UPDATE "
                            "sightings SET source_kind = 'ocr' WHERE id = 4; UPDATE sightings SET source_kind = "
                            "'agent_session' WHERE id = 5"},
      {"confidence above one", "UPDATE sightings SET confidence = 1.5 WHERE id = 1", CHECK_FAILED},
      {"confidence below zero", "UPDATE sightings SET confidence = -0.5 WHERE id = 1", CHECK_FAILED},
      {"sighting of a missing node", SIGHTING(", node_id, frame_id", ", 99, 1"), FK_FAILED},
      {"sighting on a missing message", SIGHTING(", node_id, session_message_id", ", 1, 99"), FK_FAILED},
      // half-lives
      {"zero half-life", "UPDATE decay_policy SET half_life_days = 0 WHERE node_type = '*'", CHECK_FAILED},
      {"negative half-life", "UPDATE decay_policy SET half_life_days = -1 WHERE node_type = '*'", CHECK_FAILED},
      // embeddings
      {"model", "INSERT INTO embedding_models VALUES ('m2', 'r', 2, 'none', 't', 'mean', 8, 0)"},
      {"zero dimensions", "INSERT INTO embedding_models VALUES ('m2', 'r', 0, 'l2', 't', 'cls', 8, 0)", CHECK_FAILED},
      {"zero max tokens", "INSERT INTO embedding_models VALUES ('m2', 'r', 2, 'l2', 't', 'cls', 0, 0)", CHECK_FAILED},
      {"unknown normalization", "INSERT INTO embedding_models VALUES ('m2', 'r', 2, 'l1', 't', 'cls', 8, 0)",
       CHECK_FAILED},
      {"unknown pooling", "INSERT INTO embedding_models VALUES ('m2', 'r', 2, 'l2', 't', 'max', 8, 0)", CHECK_FAILED},
      {"every pooling", "INSERT INTO embedding_models VALUES ('m2', 'r', 2, 'l2', 't', 'cls', 8, 0), "
                        "('m3', 'r', 2, 'l2', 't', 'mean', 8, 0), ('m4', 'r', 2, 'l2', 't', 'last', 8, 0)"},
      {"node vector of the right length",
       "INSERT INTO embedding_models VALUES ('m', 'r', 2, 'l2', 't', 'mean', 8, 0); "
       "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (1, 'm', 2, zeroblob(8), 0)"},
      {"node vector too short",
       "INSERT INTO embedding_models VALUES ('m', 'r', 2, 'l2', 't', 'mean', 8, 0); "
       "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (1, 'm', 2, zeroblob(7), 0)",
       CHECK_FAILED},
      {"line vector too long",
       "INSERT INTO embedding_models VALUES ('m', 'r', 2, 'l2', 't', 'mean', 8, 0); "
       "INSERT INTO frame_text_embeddings (frame_text_id, model, dim, vector, created_at_ms) "
       "VALUES (1, 'm', 2, zeroblob(9), 0)", CHECK_FAILED},
      {"vector of an unknown model",
       "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (1, 'none', 1, zeroblob(4), 0)",
       FK_FAILED},
      {"one vector per node and model",
       "INSERT INTO embedding_models VALUES ('m', 'r', 1, 'l2', 't', 'mean', 8, 0); "
       "INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) "
       "VALUES (1, 'm', 1, zeroblob(4), 0), (1, 'm', 1, zeroblob(4), 1)", UNIQUE_FAILED},
      {"model with vectors",
       "INSERT INTO embedding_models VALUES ('m', 'r', 1, 'l2', 't', 'mean', 8, 0); "
       "INSERT INTO frame_text_embeddings (frame_text_id, model, dim, vector, created_at_ms) "
       "VALUES (1, 'm', 1, zeroblob(4), 0); DELETE FROM embedding_models WHERE model = 'm'", FK_FAILED},
      // open-item lifecycle
      {"unknown lifecycle state", "INSERT INTO node_lifecycle_events (node_id, state, changed_at_ms) "
                                  "VALUES (4, 'closed', 0)", CHECK_FAILED},
      {"every lifecycle state", "INSERT INTO node_lifecycle_events (node_id, state, changed_at_ms) "
                                "VALUES (4, 'resolved', 0), (4, 'reopened', 1)"},
      {"unknown requested state", "INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, "
                                  "confidence, observed_at_ms) VALUES ('l', 'task', 'done', 'exact_changed', 1, 0)",
       CHECK_FAILED},
      {"unknown observation outcome",
       "INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, confidence, observed_at_ms) "
       "VALUES ('l', 'task', 'resolved', 'ignored', 1, 0)", CHECK_FAILED},
      {"every observation outcome",
       "INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, confidence, source_frame_id, "
       "observed_at_ms) VALUES ('a', 't', 'resolved', 'exact_changed', 1, 1, 0), "
       "('b', 't', 'resolved', 'exact_unchanged', 1, 1, 0), ('c', 't', 'resolved', 'refused_unknown', 1, 1, 0), "
       "('d', 't', 'reopened', 'refused_kind', 0, 1, 0)"},
      {"observation confidence above one",
       "INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, confidence, observed_at_ms) "
       "VALUES ('l', 'task', 'resolved', 'exact_changed', 1.2, 0)", CHECK_FAILED},
      {"same observation on one frame twice",
       "INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, confidence, source_frame_id, "
       "observed_at_ms) VALUES ('l', 'task', 'resolved', 'exact_changed', 1, 1, 0), "
       "('l', 'task', 'resolved', 'refused_unknown', 1, 1, 5)", UNIQUE_FAILED},
  });
}

// Checks what each delete takes with it and what it only detaches. Rows that are about a node or
// frame are deleted with it. Rows that merely cite one have that column nulled and survive: alias
// and lifecycle-event source frames, an observation's matched node, and a retired node's survivor.
TEST(SchemaKnowledge, Cascades) {
  // Starts from the world rows. The inserts below give node 1 something in each dependent table,
  // so one delete can be checked against all of them.
  Connection conn = world();
  // Alias 2 and rejection (3, 2) never touch node 1 and should survive its deletion, while
  // rejection (1, 3) should not. The observation is read from frame 2, and node 5 is already
  // retired into node 1, so both test a nulled reference rather than a delete.
  exec_ok(conn, R"sql(
    INSERT INTO node_aliases (id, node_id, alias, alias_kind, source_frame_id, created_at_ms)
      VALUES (1, 1, 'the plan', 'observed', 1, 0), (2, 2, 'vesk repo', 'user', 1, 0);
    INSERT INTO embedding_models VALUES ('m', 'r', 1, 'l2', 't', 'mean', 8, 0);
    INSERT INTO node_embeddings (node_id, model, dim, vector, created_at_ms) VALUES (1, 'm', 1, zeroblob(4), 0);
    INSERT INTO frame_text_embeddings (frame_text_id, model, dim, vector, created_at_ms) VALUES (1, 'm', 1, zeroblob(4), 0);
    INSERT INTO edges (id, src_node_id, dst_node_id, relation, created_at_ms) VALUES (2, 3, 1, 'wrote', 0);
    INSERT INTO edge_rejections VALUES (1, 3, 'owns', 0), (3, 2, 'owns', 0);
    INSERT INTO node_lifecycle_events (node_id, state, changed_at_ms, source_frame_id) VALUES (1, 'resolved', 0, 1);
    INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, matched_node_id, confidence,
                                        source_frame_id, observed_at_ms)
      VALUES ('plan.md', 'file', 'resolved', 'exact_changed', 1, 1, 2, 0);
    INSERT INTO merge_candidates (node_a_id, node_b_id, method, score, created_at_ms) VALUES (1, 3, 'alias', 1, 0);
    INSERT INTO nodes (id, node_type, label, retired_into_id, retired_at_ms, created_at_ms)
      VALUES (5, 'file', 'plan-old.md', 1, 50, 0);
  )sql");
  // For the node delete, two aliases minus alias 1 leaves 1, and two rejections minus (1, 3)
  // leaves 1. Node 5 keeps retired_at_ms 50 with its survivor pointer cleared. Deleting frame 1
  // removes sightings 1 and 3 and leaves 3 others. The observation on frame 2 survives until the
  // next case deletes frame 2 itself, so observations follow their frame, but aliases and events
  // only lose it.
  run_cases(conn, {
      {"a node takes everything that is about it", "DELETE FROM nodes WHERE id = 1", {},
       {{"SELECT count(*) FROM sightings WHERE node_id = 1", 0},
        {"SELECT count(*) FROM sightings WHERE edge_id = 1", 0},  // through its edge
        {"SELECT count(*) FROM node_aliases", 1},
        {"SELECT count(*) FROM node_embeddings", 0},
        {"SELECT count(*) FROM edges", 0},
        {"SELECT count(*) FROM edge_rejections", 1},
        {"SELECT count(*) FROM node_lifecycle_events", 0},
        {"SELECT count(*) FROM merge_candidates", 0},
        {"SELECT matched_node_id IS NULL FROM lifecycle_observations", 1},
        {"SELECT retired_into_id IS NULL AND retired_at_ms = 50 FROM nodes WHERE id = 5", 1}}},
      {"a frame takes its sightings and nulls the other frame legs", "DELETE FROM frames WHERE id = 1", {},
       {{"SELECT count(*) FROM sightings WHERE id IN (1, 3)", 0},
        {"SELECT count(*) FROM sightings", 3},
        {"SELECT count(*) FROM node_aliases WHERE source_frame_id IS NULL", 2},
        {"SELECT count(*) FROM node_lifecycle_events WHERE source_frame_id IS NULL", 1},
        {"SELECT count(*) FROM frame_text_embeddings", 0},
        {"SELECT count(*) FROM lifecycle_observations", 1}}},
      {"a frame takes the lifecycle observations read from it", "DELETE FROM frames WHERE id = 2", {},
       {{"SELECT count(*) FROM lifecycle_observations", 0}}},
      {"a message takes its sightings", "DELETE FROM session_messages WHERE id = 1", {},
       {{"SELECT count(*) FROM sightings WHERE id = 4", 0}}},
  });
}

// Checks the node_stats and edge_stats views. frequency counts distinct dedup_key values,
// observations counts sighting rows, and first and last seen are the least and greatest
// observed_at_ms. A retired node's sightings are credited to the end of its retirement chain, and
// nodes caught in a retirement cycle get no row at all.
TEST(SchemaKnowledge, StatisticsViews) {
  // The extra sighting below is added once, before run_cases, so every case sees it.
  Connection conn = world();
  // Node 1 has sightings 'a' and 'b'; add a second 'a' to count observations apart from frequency.
  exec_ok(conn, SIGHTING(", node_id, frame_id", ", 1, 2") "; UPDATE sightings SET dedup_key = 'a', observed_at_ms = 50 "
                "WHERE id = last_insert_rowid()");
  // Node 1's keys are 'a', 'b' and the new 'a' at 50, giving frequency 2, observations 3 and first
  // seen 50. Retiring node 3 into node 1 adds one sighting with a new key at 300, giving 3, 4 and
  // 300. In the chain 1 to 2 to 3, everything lands on node 3 as 5 rows with 4 keys. Once its
  // survivor is deleted, node 3 counts only its own sighting but keeps retired_at_ms 9. Deleting
  // sighting 2 leaves node 1 two 'a' rows, so frequency drops to 1 and last seen to 100.
  run_cases(conn, {
      {"live nodes", "SELECT 1", {},
       {{"SELECT count(*) FROM node_stats", 3},
        {"SELECT frequency FROM node_stats WHERE node_id = 1", 2},
        {"SELECT observations FROM node_stats WHERE node_id = 1", 3},
        {"SELECT first_seen_ms FROM node_stats WHERE node_id = 1", 50},
        {"SELECT last_seen_ms FROM node_stats WHERE node_id = 1", 200}}},
      {"retired into a live node",
       "UPDATE nodes SET retired_into_id = 1, retired_at_ms = 9 WHERE id = 3", {},
       {{"SELECT count(*) FROM node_stats WHERE node_id = 3", 0},
        {"SELECT frequency FROM node_stats WHERE node_id = 1", 3},
        {"SELECT observations FROM node_stats WHERE node_id = 1", 4},
        {"SELECT last_seen_ms FROM node_stats WHERE node_id = 1", 300}}},
      {"a chain credits the end",
       "UPDATE nodes SET retired_into_id = 2, retired_at_ms = 9 WHERE id = 1; "
       "UPDATE nodes SET retired_into_id = 3, retired_at_ms = 9 WHERE id = 2", {},
       {{"SELECT count(*) FROM node_stats", 1},
        {"SELECT observations FROM node_stats WHERE node_id = 3", 5},
        {"SELECT frequency FROM node_stats WHERE node_id = 3", 4}}},
      {"a retirement cycle counts nowhere and ends",
       "UPDATE nodes SET retired_into_id = 2, retired_at_ms = 9 WHERE id = 1; "
       "UPDATE nodes SET retired_into_id = 1, retired_at_ms = 9 WHERE id = 2", {},
       {{"SELECT count(*) FROM node_stats WHERE node_id IN (1, 2)", 0},
        {"SELECT count(*) FROM node_stats", 1}}},
      {"a survivor deleted: the loser is its own root again",
       "UPDATE nodes SET retired_into_id = 2, retired_at_ms = 9 WHERE id = 3; DELETE FROM nodes WHERE id = 2", {},
       {{"SELECT observations FROM node_stats WHERE node_id = 3", 1},
        {"SELECT retired_at_ms FROM nodes WHERE id = 3", 9}}},
      {"edges count their own sightings",
       SIGHTING(", edge_id, frame_id", ", 1, 2"), {},
       {{"SELECT count(*) FROM edge_stats", 1},
        {"SELECT frequency FROM edge_stats WHERE edge_id = 1", 2},
        {"SELECT observations FROM edge_stats WHERE edge_id = 1", 2},
        {"SELECT first_seen_ms FROM edge_stats WHERE edge_id = 1", 1},
        {"SELECT last_seen_ms FROM edge_stats WHERE edge_id = 1", 100}}},
      {"a forgotten sighting lowers the counts", "DELETE FROM sightings WHERE id = 2", {},
       {{"SELECT frequency FROM node_stats WHERE node_id = 1", 1},
        {"SELECT last_seen_ms FROM node_stats WHERE node_id = 1", 100}}},
  });
}

// Checks that the nodes_fts full-text index follows the label column alone. Edits to other columns
// leave its stored pages byte-for-byte unchanged. A relabel swaps the indexed term, and a delete
// removes the term both from queries and from the stored pages.
TEST(SchemaKnowledge, LabelIndexFollowsLabelsOnly) {
  Connection conn = world();
  // Joins the hex of every raw page in the index's data table into one string, so any write to the
  // index shows up as a different string.
  const std::string pages = "SELECT group_concat(hex(block)) FROM nodes_fts_data";
  // The index rowid is the node id, and the label 'plan.md' is found by the word 'plan'.
  EXPECT_EQ(scalar(conn, "SELECT rowid FROM nodes_fts WHERE nodes_fts MATCH 'plan'"), 1);

  // Taken before the non-label update so that the comparison below catches any index write that
  // update causes.
  const std::string before = text(conn, pages);
  // Both metadata and display_label change, and display_label differs from label only in case, yet
  // neither may reach the index.
  exec_ok(conn, "UPDATE nodes SET metadata = '{\"k\":1}', display_label = 'Plan.md' WHERE id = 1");
  // Equal strings mean the index was not rewritten at all, which is a stronger claim than the
  // search results being the same.
  EXPECT_EQ(text(conn, pages), before);

  // A label change must drop the old term and add the new one under the same rowid.
  exec_ok(conn, "UPDATE nodes SET label = 'roadmap.md' WHERE id = 1");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM nodes_fts WHERE nodes_fts MATCH 'plan'"), 0);
  EXPECT_EQ(scalar(conn, "SELECT rowid FROM nodes_fts WHERE nodes_fts MATCH 'roadmap'"), 1);

  // Deleting the node must take its index entry with it.
  exec_ok(conn, "DELETE FROM nodes WHERE id = 1");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM nodes_fts WHERE nodes_fts MATCH 'roadmap'"), 0);
  // Searches every raw page for a fragment of the removed label as bytes, so the term must be gone
  // from storage and not merely hidden from MATCH.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM nodes_fts_data WHERE instr(block, CAST('oadm' AS BLOB)) > 0"), 0);
}

#undef SIGHTING

}  // namespace
}  // namespace vesk_store::testing
