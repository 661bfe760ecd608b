// The final schema, object by object, written out independently of the rungs: columns, keys,
// foreign keys with their delete rules, indexes, triggers, views and the full-text tables.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "schema_fixture.h"
#include "vesk_store/migrate.h"

namespace vesk_store::testing {
namespace {

// "name TYPE [NN] [PKn] [=default]" per column, in table order. A STRICT table's primary-key
// columns are NOT NULL even where the declaration does not say so.
const std::map<std::string, std::string>& expected_columns() {
  static const std::map<std::string, std::string> tables = {
      // core, archive and capture policy
      {"schema_meta", "key TEXT NN PK1, value TEXT NN"},
      {"config", "key TEXT NN PK1, value TEXT NN, updated_at_ms INTEGER NN"},
      {"store_counters", "key TEXT NN PK1, value INTEGER NN"},
      {"displays",
       "id INTEGER PK1, display_uuid TEXT NN, cg_display_id INTEGER, label TEXT, width_px INTEGER NN, "
       "height_px INTEGER NN, scale_factor REAL NN =1.0, is_builtin INTEGER NN =0, first_seen_ms INTEGER NN, "
       "last_seen_ms INTEGER NN"},
      {"segments",
       "id INTEGER PK1, display_id INTEGER NN, started_at_ms INTEGER NN, ended_at_ms INTEGER, "
       "container_kind TEXT NN ='files', rel_path TEXT NN, frame_count INTEGER NN =0, "
       "bytes_on_disk INTEGER NN =0, closed_reason TEXT"},
      {"frames",
       "id INTEGER PK1, segment_id INTEGER NN, offset_index INTEGER NN, captured_at_ms INTEGER NN, "
       "display_id INTEGER NN, app_bundle_id TEXT, app_name TEXT, window_title TEXT, document_url TEXT, "
       "trigger_kind TEXT NN, rel_path TEXT, image_format TEXT, bytes INTEGER, width_px INTEGER NN, "
       "height_px INTEGER NN, src_width_px INTEGER NN, src_height_px INTEGER NN, phash INTEGER, "
       "ocr_state TEXT NN ='pending', redacted_at_ms INTEGER, redaction_reason TEXT"},
      {"text_blob", "id INTEGER PK1, hash BLOB NN, text TEXT NN"},
      {"frame_text",
       "id INTEGER PK1, frame_id INTEGER NN, line_index INTEGER NN, text_id INTEGER NN, x REAL NN, y REAL NN, "
       "w REAL NN, h REAL NN, confidence REAL, engine TEXT NN, created_at_ms INTEGER NN"},
      {"blocklist_rules",
       "id INTEGER PK1, rule_kind TEXT NN, pattern TEXT NN, action TEXT NN ='block', origin TEXT NN, "
       "enabled INTEGER NN =1, created_at_ms INTEGER NN"},
      {"capture_skip_counts", "reason TEXT NN PK1, day_utc TEXT NN PK2, count INTEGER NN =0"},
      {"frame_reads", "frame_id INTEGER NN PK1, extractor TEXT NN PK2, read_at_ms INTEGER NN"},
      {"provider_credentials", "service TEXT NN PK1, secret TEXT NN, updated_at_ms INTEGER NN"},
      // knowledge graph
      {"nodes",
       "id INTEGER PK1, node_type TEXT NN, label TEXT NN, display_label TEXT, metadata TEXT, "
       "ownership TEXT NN ='personal', promotable INTEGER NN =0, retired_into_id INTEGER, "
       "created_at_ms INTEGER NN, retired_at_ms INTEGER"},
      {"node_aliases",
       "id INTEGER PK1, node_id INTEGER NN, alias TEXT NN, alias_kind TEXT NN, source_frame_id INTEGER, "
       "created_at_ms INTEGER NN"},
      {"merge_candidates",
       "id INTEGER PK1, node_a_id INTEGER NN, node_b_id INTEGER NN, method TEXT NN, score REAL NN, "
       "state TEXT NN ='proposed', decided_at_ms INTEGER, created_at_ms INTEGER NN"},
      {"edges",
       "id INTEGER PK1, src_node_id INTEGER NN, dst_node_id INTEGER NN, relation TEXT NN, metadata TEXT, "
       "created_at_ms INTEGER NN"},
      {"edge_rejections",
       "src_node_id INTEGER NN PK1, dst_node_id INTEGER NN PK2, relation TEXT NN PK3, rejected_at_ms INTEGER NN"},
      {"sightings",
       "id INTEGER PK1, node_id INTEGER, edge_id INTEGER, frame_id INTEGER, session_message_id INTEGER, "
       "observed_at_ms INTEGER NN, source_kind TEXT NN, extractor TEXT NN, confidence REAL NN =1.0, "
       "dedup_key TEXT NN"},
      {"decay_policy", "node_type TEXT NN PK1, half_life_days REAL NN, updated_at_ms INTEGER NN"},
      {"embedding_models",
       "model TEXT NN PK1, revision TEXT NN, dim INTEGER NN, normalization TEXT NN, tokenizer TEXT NN, "
       "pooling TEXT NN, max_tokens INTEGER NN, added_at_ms INTEGER NN"},
      {"frame_text_embeddings",
       "id INTEGER PK1, frame_text_id INTEGER NN, model TEXT NN, dim INTEGER NN, vector BLOB NN, "
       "created_at_ms INTEGER NN"},
      {"node_embeddings",
       "id INTEGER PK1, node_id INTEGER NN, model TEXT NN, dim INTEGER NN, vector BLOB NN, created_at_ms INTEGER NN"},
      {"node_lifecycle_events",
       "id INTEGER PK1, node_id INTEGER NN, state TEXT NN, changed_at_ms INTEGER NN, source_frame_id INTEGER"},
      {"lifecycle_observations",
       "id INTEGER PK1, label TEXT NN, node_type TEXT NN, requested_state TEXT NN, outcome TEXT NN, "
       "matched_node_id INTEGER, confidence REAL NN, source_frame_id INTEGER, observed_at_ms INTEGER NN"},
      // agent sessions, forgetting and feedback
      {"agent_sessions",
       "id INTEGER PK1, agent TEXT NN, external_id TEXT NN, source_path TEXT NN, cwd TEXT, "
       "started_at_ms INTEGER NN, ingested_at_ms INTEGER NN, source_size_bytes INTEGER, source_mtime_ns INTEGER"},
      {"session_messages",
       "id INTEGER PK1, session_id INTEGER NN, seq INTEGER NN, role TEXT NN, text TEXT NN, observed_at_ms INTEGER NN"},
      {"session_message_tombstones", "session_id INTEGER NN PK1, seq INTEGER NN PK2, forgotten_at_ms INTEGER NN"},
      {"forgotten_sessions", "agent TEXT NN PK1, external_id TEXT NN PK2, forgotten_at_ms INTEGER NN"},
      {"profiles",
       "id INTEGER PK1, extractor TEXT NN, body TEXT NN, uncited_dropped INTEGER NN =0, generated_at_ms INTEGER NN"},
      {"profile_sources", "profile_id INTEGER NN PK1, node_id INTEGER NN PK2"},
      {"claim_feedback",
       "id INTEGER PK1, claim_text TEXT NN, judgement TEXT NN, created_at_ms INTEGER NN, claim_fingerprint TEXT, "
       "superseded_at_ms INTEGER"},
      {"claim_feedback_sources", "feedback_id INTEGER NN PK1, frame_id INTEGER NN PK2"},
      {"interjection_outcomes",
       "id INTEGER PK1, node_id INTEGER, item_kind TEXT NN, outcome TEXT NN, confidence REAL, sources INTEGER, "
       "at_ms INTEGER NN"},
      {"interjection_kind_policy", "item_kind TEXT NN PK1, stance TEXT NN, at_ms INTEGER NN"},
      {"delivery_outcomes",
       "id INTEGER PK1, package_id TEXT NN, transition_id INTEGER, destination TEXT NN, outcome TEXT NN, "
       "observed_at_ms INTEGER NN"},
      // semantic state, claims and work scopes
      {"work_scopes",
       "id INTEGER PK1, stable_key TEXT NN, actor_kind TEXT NN, actor_id TEXT, objective TEXT, session_id INTEGER, "
       "project_node_id INTEGER, task_node_id INTEGER, incident_node_id INTEGER, phase TEXT, "
       "authority_boundary TEXT NN, specificity TEXT NN, started_at_ms INTEGER NN, ended_at_ms INTEGER, "
       "created_at_ms INTEGER NN"},
      {"work_scope_participants",
       "scope_id INTEGER NN PK1, participant_kind TEXT NN PK2, participant_id TEXT NN PK3, role TEXT"},
      {"claims",
       "id INTEGER PK1, stable_key TEXT NN, scope_id INTEGER, claim_class TEXT NN, subject_node_id INTEGER, "
       "predicate TEXT NN, value TEXT NN, authority TEXT NN, epistemic_status TEXT NN, observed_at_ms INTEGER NN, "
       "extractor TEXT NN, created_at_ms INTEGER NN"},
      {"claim_sources", "claim_id INTEGER NN PK1, sighting_id INTEGER NN PK2, role TEXT NN PK3"},
      {"semantic_states",
       "id INTEGER PK1, stable_key TEXT NN, state_class TEXT NN, subject_node_id INTEGER, predicate TEXT NN, "
       "value TEXT NN, status TEXT NN, authority TEXT NN, valid_from_ms INTEGER NN, valid_to_ms INTEGER, "
       "compiler_version TEXT NN, created_at_ms INTEGER NN, scope_id INTEGER, claim_id INTEGER, "
       "epistemic_status TEXT NN"},
      {"semantic_state_sources", "state_id INTEGER NN PK1, sighting_id INTEGER NN PK2, role TEXT NN PK3"},
      {"semantic_transitions",
       "id INTEGER PK1, stable_key TEXT NN, transition_kind TEXT NN, prior_state_id INTEGER, "
       "current_state_id INTEGER NN, admission_reason TEXT NN, compiler_version TEXT NN, created_at_ms INTEGER NN"},
      {"semantic_transition_sources", "transition_id INTEGER NN PK1, sighting_id INTEGER NN PK2"},
  };
  // A reference to the one static map is returned, so the two loops in TablesAndTheirColumns and
  // the loop in ForeignKeysAndTheirDeleteRules all read the same object and nothing is copied per
  // call.
  return tables;
}

// "column>parent.column:RULE", in the child's column order; tables without keys are absent.
const std::map<std::string, std::string>& expected_foreign_keys() {
  static const std::map<std::string, std::string> keys = {
      {"segments", "display_id>displays.id:RESTRICT"},
      {"frames", "segment_id>segments.id:CASCADE, display_id>displays.id:RESTRICT"},
      {"frame_text", "frame_id>frames.id:CASCADE, text_id>text_blob.id:RESTRICT"},
      {"frame_reads", "frame_id>frames.id:CASCADE"},
      {"nodes", "retired_into_id>nodes.id:SET NULL"},
      {"node_aliases", "node_id>nodes.id:CASCADE, source_frame_id>frames.id:SET NULL"},
      {"merge_candidates", "node_a_id>nodes.id:CASCADE, node_b_id>nodes.id:CASCADE"},
      {"edges", "src_node_id>nodes.id:CASCADE, dst_node_id>nodes.id:CASCADE"},
      {"edge_rejections", "src_node_id>nodes.id:CASCADE, dst_node_id>nodes.id:CASCADE"},
      {"sightings",
       "node_id>nodes.id:CASCADE, edge_id>edges.id:CASCADE, frame_id>frames.id:CASCADE, "
       "session_message_id>session_messages.id:CASCADE"},
      {"frame_text_embeddings", "frame_text_id>frame_text.id:CASCADE, model>embedding_models.model:RESTRICT"},
      {"node_embeddings", "node_id>nodes.id:CASCADE, model>embedding_models.model:RESTRICT"},
      {"node_lifecycle_events", "node_id>nodes.id:CASCADE, source_frame_id>frames.id:SET NULL"},
      {"lifecycle_observations", "matched_node_id>nodes.id:SET NULL, source_frame_id>frames.id:CASCADE"},
      {"session_messages", "session_id>agent_sessions.id:CASCADE"},
      {"profile_sources", "profile_id>profiles.id:CASCADE, node_id>nodes.id:CASCADE"},
      {"claim_feedback_sources", "feedback_id>claim_feedback.id:CASCADE, frame_id>frames.id:CASCADE"},
      {"interjection_outcomes", "node_id>nodes.id:CASCADE"},
      {"delivery_outcomes", "transition_id>semantic_transitions.id:CASCADE"},
      {"work_scopes",
       "session_id>agent_sessions.id:SET NULL, project_node_id>nodes.id:SET NULL, task_node_id>nodes.id:SET NULL, "
       "incident_node_id>nodes.id:SET NULL"},
      {"work_scope_participants", "scope_id>work_scopes.id:CASCADE"},
      {"claims", "scope_id>work_scopes.id:CASCADE, subject_node_id>nodes.id:CASCADE"},
      {"claim_sources", "claim_id>claims.id:CASCADE, sighting_id>sightings.id:CASCADE"},
      {"semantic_states",
       "subject_node_id>nodes.id:CASCADE, scope_id>work_scopes.id:CASCADE, claim_id>claims.id:CASCADE"},
      {"semantic_state_sources", "state_id>semantic_states.id:CASCADE, sighting_id>sightings.id:CASCADE"},
      {"semantic_transitions", "prior_state_id>semantic_states.id:SET NULL, current_state_id>semantic_states.id:CASCADE"},
      {"semantic_transition_sources", "transition_id>semantic_transitions.id:CASCADE, sighting_id>sightings.id:CASCADE"},
  };
  // Returned by reference for the same reason as the column map.
  return keys;
}

// "table(columns)[ UNIQUE][ WHERE condition]" per explicit index.
const std::map<std::string, std::string>& expected_indexes() {
  // Keys are index names, so the whole-map comparison in Indexes checks each name as well as its
  // shape. Only indexes with their own CREATE statement belong here; the automatic indexes of
  // UNIQUE constraints are checked in UniqueConstraints. The WHERE text must match
  // migrate::normalize_sql output exactly. idx_semantic_states_one_current, a UNIQUE partial
  // index, allows at most one 'current' row per stable_key, which is what the admission tests
  // count on.
  static const std::map<std::string, std::string> indexes = {
      {"idx_segments_display_time", "segments(display_id, started_at_ms)"},
      {"idx_segments_open", "segments(display_id) WHERE ended_at_ms IS NULL"},
      {"idx_frames_time", "frames(captured_at_ms)"},
      {"idx_frames_app_time", "frames(app_bundle_id, captured_at_ms)"},
      {"idx_frames_display_time", "frames(display_id, captured_at_ms)"},
      {"idx_frames_segment", "frames(segment_id)"},
      {"idx_frames_ocr_pending", "frames(captured_at_ms) WHERE ocr_state = 'pending'"},
      {"idx_frames_live_pixels", "frames(captured_at_ms) WHERE rel_path IS NOT NULL"},
      {"idx_frame_text_frame", "frame_text(frame_id)"},
      {"idx_frame_text_blob", "frame_text(text_id, frame_id)"},
      {"idx_frame_reads_extractor", "frame_reads(extractor, frame_id)"},
      {"idx_nodes_type", "nodes(node_type) WHERE retired_at_ms IS NULL"},
      {"idx_nodes_retired", "nodes(retired_at_ms) WHERE retired_at_ms IS NOT NULL"},
      {"idx_nodes_retired_into", "nodes(retired_into_id) WHERE retired_into_id IS NOT NULL"},
      {"idx_node_aliases_alias", "node_aliases(alias)"},
      {"idx_node_aliases_source", "node_aliases(source_frame_id) WHERE source_frame_id IS NOT NULL"},
      {"idx_merge_candidates_b", "merge_candidates(node_b_id)"},
      {"idx_edges_src", "edges(src_node_id)"},
      {"idx_edges_dst", "edges(dst_node_id)"},
      {"idx_edge_rejections_src", "edge_rejections(src_node_id)"},
      {"idx_sightings_node_time", "sightings(node_id, observed_at_ms)"},
      {"idx_sightings_edge_time", "sightings(edge_id, observed_at_ms)"},
      {"idx_sightings_frame", "sightings(frame_id, node_id)"},
      {"idx_sightings_node_dedup", "sightings(node_id, dedup_key, observed_at_ms)"},
      {"idx_sightings_edge_dedup", "sightings(edge_id, dedup_key, observed_at_ms)"},
      {"idx_sightings_session_msg", "sightings(session_message_id)"},
      {"idx_fte_model", "frame_text_embeddings(model)"},
      {"idx_ne_model", "node_embeddings(model)"},
      {"idx_node_lifecycle_latest", "node_lifecycle_events(node_id, changed_at_ms DESC, id DESC)"},
      {"idx_lifecycle_observations_recent", "lifecycle_observations(observed_at_ms DESC, id DESC)"},
      {"idx_agent_sessions_started", "agent_sessions(started_at_ms)"},
      {"idx_agent_sessions_source_path", "agent_sessions(source_path)"},
      {"idx_session_messages_session", "session_messages(session_id, seq)"},
      {"idx_session_tombstones_session", "session_message_tombstones(session_id, seq)"},
      {"idx_profiles_recent", "profiles(generated_at_ms DESC)"},
      {"idx_profile_sources_node", "profile_sources(node_id)"},
      {"idx_claim_feedback_created", "claim_feedback(created_at_ms)"},
      {"idx_claim_feedback_active_fingerprint",
       "claim_feedback(claim_fingerprint) WHERE superseded_at_ms IS NULL AND claim_fingerprint IS NOT NULL"},
      {"idx_interjection_outcomes_at", "interjection_outcomes(at_ms)"},
      {"idx_interjection_outcomes_node", "interjection_outcomes(node_id, at_ms)"},
      {"idx_delivery_outcomes_package", "delivery_outcomes(package_id)"},
      {"idx_delivery_outcomes_at", "delivery_outcomes(observed_at_ms DESC)"},
      {"idx_work_scopes_active", "work_scopes(ended_at_ms, started_at_ms DESC)"},
      {"idx_work_scopes_session", "work_scopes(session_id) WHERE session_id IS NOT NULL"},
      {"idx_work_scopes_project", "work_scopes(project_node_id) WHERE project_node_id IS NOT NULL"},
      {"idx_claims_scope_time", "claims(scope_id, observed_at_ms DESC)"},
      {"idx_claims_key_time", "claims(stable_key, observed_at_ms DESC)"},
      {"idx_claims_status", "claims(epistemic_status, claim_class)"},
      {"idx_claim_sources_sighting", "claim_sources(sighting_id, claim_id)"},
      {"idx_semantic_states_one_current", "semantic_states(stable_key) UNIQUE WHERE status = 'current'"},
      {"idx_semantic_states_subject", "semantic_states(subject_node_id) WHERE subject_node_id IS NOT NULL"},
      {"idx_semantic_states_class_status", "semantic_states(state_class, status, valid_from_ms DESC)"},
      {"idx_semantic_states_scope", "semantic_states(scope_id, status, valid_from_ms DESC)"},
      {"idx_semantic_states_claim", "semantic_states(claim_id) WHERE claim_id IS NOT NULL"},
      {"idx_semantic_state_sources_sighting", "semantic_state_sources(sighting_id, state_id)"},
      {"idx_semantic_transitions_key_time", "semantic_transitions(stable_key, created_at_ms DESC, id DESC)"},
      {"idx_semantic_transitions_current", "semantic_transitions(current_state_id)"},
      {"idx_semantic_transition_sources_sighting", "semantic_transition_sources(sighting_id, transition_id)"},
  };
  // Returned by reference, like the other expected maps.
  return indexes;
}

// Joins the n column of any query into one space-separated string. Callers must alias their output
// column as n, and their own ORDER BY decides the order of the names. With no rows, group_concat
// yields NULL, which these tests see as "<null>"; EveryTableIsStrict relies on this.
std::string names(Connection& conn, std::string_view sql) {
  // The caller's SQL is pasted in as a subquery, so it must be a complete SELECT with no trailing
  // semicolon.
  return text(conn, "SELECT group_concat(n, ' ') FROM (" + std::string(sql) + ")");
}

// gtest builds a new fixture object for each TEST_F, so every test gets its own connection from
// migrated_memory(), and no test sees another's writes.
class SchemaShape : public ::testing::Test {
 protected:
  // A default member initializer, so the connection is made in the fixture's constructor, before
  // any test body runs.
  Connection conn = migrated_memory();
};

// The test checks two things. First, the set of table names must equal the map's keys exactly.
// Then each table's column list must match its string.
TEST_F(SchemaShape, TablesAndTheirColumns) {
  std::set<std::string> actual;
  // The `sqlite_%` filter drops internal tables such as sqlite_sequence, which AUTOINCREMENT
  // creates. type = 'table' leaves out the full-text virtual tables and their shadow tables, which
  // the last test checks separately.
  auto tables = conn.query<std::string>(
      "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite_%'");
  // ASSERT stops the test here, because dereferencing a failed result below would be invalid.
  ASSERT_TRUE(tables.has_value());
  actual.insert(tables->begin(), tables->end());
  std::set<std::string> expected;
  for (const auto& [name, columns] : expected_columns()) expected.insert(name);
  // Comparing sets reports extra and missing tables together in a single failure.
  EXPECT_EQ(actual, expected);

  for (const auto& [table, columns] : expected_columns()) {
    // One column string is built per row, in cid order. pk is the column's 1-based position in the
    // primary key, so edge_rejections gives PK1, PK2 and PK3. dflt_value is the default's SQL
    // text. Because `' =' || NULL` is NULL, ifnull drops the segment for columns that have no
    // default.
    auto shape = conn.one<std::string>(
        "SELECT group_concat(c, ', ') FROM (SELECT name || ' ' || type"
        " || CASE WHEN \"notnull\" THEN ' NN' ELSE '' END"
        " || CASE WHEN pk > 0 THEN ' PK' || pk ELSE '' END"
        " || ifnull(' =' || dflt_value, '') AS c FROM pragma_table_info(?1) ORDER BY cid)",
        table);
    // The outer result is the query's success. The inner value is empty when the table has no
    // columns, for example when it is missing; it then compares as "" and the failure names the
    // table.
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->value_or(""), columns) << table;
  }
}

TEST_F(SchemaShape, EveryTableIsStrict) {
  EXPECT_EQ(names(conn, "SELECT name AS n FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                        "AND name NOT LIKE 'sqlite_%' AND strict = 0"),
            "<null>");
}

// The match runs on the stored CREATE text, so the test checks what was declared. In SQLite,
// AUTOINCREMENT stops the ids of deleted rows from being handed out again.
TEST_F(SchemaShape, AutoincrementWhereTheDeliveryDatabaseKeepsIds) {
  EXPECT_EQ(names(conn, "SELECT name AS n FROM sqlite_master WHERE type = 'table' AND sql LIKE '%AUTOINCREMENT%' "
                        "ORDER BY name"),
            "agent_sessions claims delivery_outcomes edges frame_text frames interjection_outcomes "
            "lifecycle_observations node_lifecycle_events nodes profiles semantic_states semantic_transitions "
            "session_messages text_blob work_scopes");
}

// The loop walks every expected table, not only those with keys. An unexpected foreign key on a
// keyless table therefore still fails against "".
TEST_F(SchemaShape, ForeignKeysAndTheirDeleteRules) {
  for (const auto& [table, columns] : expected_columns()) {
    auto keys = conn.one<std::string>(
        "SELECT group_concat(k, ', ') FROM (SELECT f.\"from\" || '>' || f.\"table\" || '.' || f.\"to\" || ':' || "
        "f.on_delete AS k FROM pragma_foreign_key_list(?1) AS f JOIN pragma_table_info(?1) AS c "
        "ON c.name = f.\"from\" ORDER BY c.cid)",
        table);
    ASSERT_TRUE(keys.has_value());
    auto expected = expected_foreign_keys().find(table);
    // A table not found in the expected map must produce an empty string.
    EXPECT_EQ(keys->value_or(""), expected == expected_foreign_keys().end() ? "" : expected->second) << table;
  }
}

TEST_F(SchemaShape, UniqueConstraints) {
  // Automatic indexes of the UNIQUE constraints (primary keys excluded).
  EXPECT_EQ(names(conn, "SELECT n FROM (SELECT m.name || '(' || (SELECT group_concat(name, ',') FROM "
                        "pragma_index_info(l.name)) || ')' AS n FROM sqlite_master AS m, pragma_index_list(m.name) AS l "
                        "WHERE m.type = 'table' AND l.origin = 'u' ORDER BY n)"),
            "agent_sessions(agent,external_id) blocklist_rules(rule_kind,pattern,action) displays(display_uuid) "
            "edges(src_node_id,dst_node_id,relation) frame_text(frame_id,line_index) "
            "frame_text_embeddings(frame_text_id,model) frames(segment_id,offset_index) "
            "lifecycle_observations(source_frame_id,label,node_type,requested_state) "
            "merge_candidates(node_a_id,node_b_id,method) node_aliases(node_id,alias) "
            "node_embeddings(node_id,model) nodes(node_type,label) session_messages(session_id,seq) "
            "text_blob(hash) work_scopes(stable_key)");
}

// `sql IS NOT NULL` keeps only indexes that have a CREATE statement, which leaves out the
// automatic ones.
TEST_F(SchemaShape, Indexes) {
  auto rows = conn.query<std::tuple<std::string, std::string, std::string>>(
      "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
  ASSERT_TRUE(rows.has_value());
  std::map<std::string, std::string> actual;
  for (const auto& [name, table, sql] : *rows) {
    // `x.key` keeps only key columns and drops the trailing rowid column of the index. A key
    // column with no name is written as 'id', which is how "id DESC" in the expected map is
    // produced. The desc flag adds " DESC".
    auto columns = conn.one<std::string>(
        "SELECT group_concat(c, ', ') FROM (SELECT ifnull(x.name, 'id') || CASE WHEN x.desc THEN ' DESC' ELSE '' END "
        "AS c FROM pragma_index_xinfo(?1) AS x WHERE x.key ORDER BY x.seqno)",
        name);
    ASSERT_TRUE(columns.has_value());
    std::string shape = table + "(" + columns->value_or("") + ")";
    const std::string normalized = migrate::normalize_sql(sql);
    if (normalized.starts_with("CREATE UNIQUE INDEX")) shape += " UNIQUE";
    // The text from the first " WHERE " to the end is appended, leading space included. For
    // idx_segments_open this gives "segments(display_id) WHERE ended_at_ms IS NULL".
    if (auto where = normalized.find(" WHERE "); where != std::string::npos) shape += normalized.substr(where);
    actual[name] = shape;
  }
  // The whole map is compared, so a missing, extra, renamed or reshaped index fails.
  EXPECT_EQ(actual, expected_indexes());
}

TEST_F(SchemaShape, TriggersViewsAndFullTextTables) {
  // Each trigger is written as name@table, so moving a trigger to another table fails even if the
  // name stays. The semantic admission tests depend on the dies_with_last_support triggers.
  EXPECT_EQ(names(conn, "SELECT name || '@' || tbl_name AS n FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            "claim_dies_with_last_support@claim_sources "
            "claim_feedback_dies_with_its_last_source@claim_feedback_sources "
            "nodes_fts_ad@nodes nodes_fts_ai@nodes nodes_fts_au@nodes "
            "profile_dies_with_its_citations@profile_sources "
            "semantic_state_dies_with_last_support@semantic_state_sources "
            "text_blob_ad@text_blob text_blob_ai@text_blob text_blob_is_immutable@text_blob "
            "work_scope_yields_to_node_forget@nodes work_scope_yields_to_session_forget@agent_sessions");
  // Views are checked by name only; their SELECT text is not compared.
  EXPECT_EQ(names(conn, "SELECT name AS n FROM sqlite_master WHERE type = 'view' ORDER BY name"),
            "edge_stats node_stats");
  EXPECT_EQ(names(conn, "SELECT name AS n FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual' "
                        "ORDER BY name"),
            "nodes_fts text_blob_fts");
  // External content and no size table: only the index, its pages and its configuration.
  EXPECT_EQ(names(conn, "SELECT name AS n FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow' "
                        "ORDER BY name"),
            "nodes_fts_config nodes_fts_data nodes_fts_idx text_blob_fts_config text_blob_fts_data text_blob_fts_idx");
  // Each full-text index keeps its options as k/v rows in its _config shadow table, and
  // secure-delete must read 1 in both.
  EXPECT_EQ(scalar(conn, "SELECT v FROM text_blob_fts_config WHERE k = 'secure-delete'"), 1);
  EXPECT_EQ(scalar(conn, "SELECT v FROM nodes_fts_config WHERE k = 'secure-delete'"), 1);
}

}  // namespace
}  // namespace vesk_store::testing
