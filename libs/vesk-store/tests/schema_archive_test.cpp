// Bookkeeping, the capture archive and the capture policy behave as the schema says.
#include <gtest/gtest.h>

#include "schema_fixture.h"

namespace vesk_store::testing {
namespace {

// A frame row of segment 1 at the next free offset, with the columns a case varies.
#define FRAME(cols, vals)                                                                                  \
  "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, "  \
  "height_px, src_width_px, src_height_px" cols ") VALUES (1, 9, 0, 1, 'manual', 1, 1, 1, 1" vals ")"

// Each row below runs in its own savepoint that run_cases rolls back, so a case that rewrites
// every row, such as "every closed reason" with no WHERE clause, never leaks into the next. A case
// with a failure constant passes only when the batch is refused with that text in the message. A
// chained case like "every trigger" passes only when each listed value is accepted in turn. "text
// of a blob changes" expects a message raised by the schema itself rather than a constraint
// constant, and its check confirms blob 1 kept its text.
TEST(SchemaArchive, Constraints) {
  // world() opens a migrated in-memory store with foreign keys on and loads BASE_ROWS: one display
  // and segment, frames 1-3 at offsets 0-2, blobs 1-2 and regions 1-3. So FRAME's offset 9 is
  // free, and id 9 names no display, segment, frame or blob, which every FK_FAILED case here
  // relies on.
  Connection conn = world();
  // Worked cases: "offset taken" moves frame 2 onto offset 0, already held by frame 1 in segment
  // 1. "blob still shown by a frame" deletes blob 2, which region 3 still names, while blob 9 with
  // no region deletes without error. In "every redaction reason" the first statement has no WHERE,
  // so all three frames lose rel_path and get redacted_at_ms 5, hence the expected count of 3.
  // "every skip reason" expands fourteen names through json_each and relies on count defaulting to
  // 0.
  run_cases(conn, {
      // strict typing and keys
      {"text in an integer column", "INSERT INTO store_counters (key, value) VALUES ('c', 'many')",
       "cannot store TEXT value in INTEGER column"},
      {"null text key", "INSERT INTO schema_meta (key, value) VALUES (NULL, 'x')", NOT_NULL_FAILED},
      {"config row", "INSERT INTO config (key, value, updated_at_ms) VALUES ('capture', '{}', 1)"},
      // displays
      {"display with defaults", "INSERT INTO displays (display_uuid, width_px, height_px, first_seen_ms, "
                                "last_seen_ms) VALUES ('d2', 1, 1, 0, 0)",
       {}, {{"SELECT scale_factor = 1.0 AND is_builtin = 0 FROM displays WHERE display_uuid = 'd2'", 1}}},
      {"display uuid twice", "INSERT INTO displays (display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
                             "VALUES ('display-1', 1, 1, 0, 0)", UNIQUE_FAILED},
      {"is_builtin 2", "UPDATE displays SET is_builtin = 2", CHECK_FAILED},
      {"zero width", "UPDATE displays SET width_px = 0", CHECK_FAILED},
      {"zero height", "UPDATE displays SET height_px = 0", CHECK_FAILED},
      {"zero scale", "UPDATE displays SET scale_factor = 0.0", CHECK_FAILED},
      // segments
      {"segment defaults", "INSERT INTO segments (display_id, started_at_ms, rel_path) VALUES (1, 5, 's2')",
       {}, {{"SELECT container_kind = 'files' AND frame_count = 0 AND bytes_on_disk = 0 FROM segments "
             "WHERE rel_path = 's2'", 1}}},
      {"segment of an unknown display", "INSERT INTO segments (display_id, started_at_ms, rel_path) VALUES (9, 0, 's')",
       FK_FAILED},
      {"container zip", "UPDATE segments SET container_kind = 'zip'", CHECK_FAILED},
      {"container mp4", "UPDATE segments SET container_kind = 'mp4'"},
      {"ends before it starts", "UPDATE segments SET started_at_ms = 10, ended_at_ms = 9", CHECK_FAILED},
      {"ends when it starts", "UPDATE segments SET started_at_ms = 10, ended_at_ms = 10"},
      {"negative frame count", "UPDATE segments SET frame_count = -1", CHECK_FAILED},
      {"negative bytes", "UPDATE segments SET bytes_on_disk = -1", CHECK_FAILED},
      {"unknown closed reason", "UPDATE segments SET closed_reason = 'crash'", CHECK_FAILED},
      {"every closed reason",
       "UPDATE segments SET closed_reason = 'rotate'; UPDATE segments SET closed_reason = 'display_lost';"
       "UPDATE segments SET closed_reason = 'idle_stop'; UPDATE segments SET closed_reason = 'lock';"
       "UPDATE segments SET closed_reason = 'sleep'; UPDATE segments SET closed_reason = 'shutdown'"},
      // frames
      {"frame defaults", FRAME("", ""), {}, {{"SELECT ocr_state = 'pending' FROM frames WHERE offset_index = 9", 1}}},
      {"offset taken", "UPDATE frames SET offset_index = 0 WHERE id = 2", UNIQUE_FAILED},
      {"negative offset", "UPDATE frames SET offset_index = -1 WHERE id = 1", CHECK_FAILED},
      {"zero stored width", "UPDATE frames SET width_px = 0 WHERE id = 1", CHECK_FAILED},
      {"zero stored height", "UPDATE frames SET height_px = 0 WHERE id = 1", CHECK_FAILED},
      {"zero source width", "UPDATE frames SET src_width_px = 0 WHERE id = 1", CHECK_FAILED},
      {"zero source height", "UPDATE frames SET src_height_px = 0 WHERE id = 1", CHECK_FAILED},
      {"negative bytes", "UPDATE frames SET bytes = -1 WHERE id = 1", CHECK_FAILED},
      {"no bytes", "UPDATE frames SET bytes = NULL WHERE id = 1"},
      {"unknown trigger", "UPDATE frames SET trigger_kind = 'timer' WHERE id = 1", CHECK_FAILED},
      {"every trigger",
       "UPDATE frames SET trigger_kind = 'app_switch'; UPDATE frames SET trigger_kind = 'ax_change';"
       "UPDATE frames SET trigger_kind = 'input_pause'; UPDATE frames SET trigger_kind = 'periodic_floor';"
       "UPDATE frames SET trigger_kind = 'stream_resume'; UPDATE frames SET trigger_kind = 'manual'"},
      {"unknown ocr state", "UPDATE frames SET ocr_state = 'queued' WHERE id = 1", CHECK_FAILED},
      {"every ocr state",
       "UPDATE frames SET ocr_state = 'done'; UPDATE frames SET ocr_state = 'skipped_unchanged';"
       "UPDATE frames SET ocr_state = 'failed'; UPDATE frames SET ocr_state = 'purged';"
       "UPDATE frames SET ocr_state = 'pending'"},
      {"png", "UPDATE frames SET image_format = 'png' WHERE id = 1", CHECK_FAILED},
      {"jpeg", "UPDATE frames SET image_format = 'jpeg' WHERE id = 1"},
      {"frame of an unknown display", "UPDATE frames SET display_id = 9 WHERE id = 1", FK_FAILED},
      {"frame of an unknown segment", "UPDATE frames SET segment_id = 9 WHERE id = 1", FK_FAILED},
      // the redaction record
      {"redacted without a reason", "UPDATE frames SET rel_path = NULL, redacted_at_ms = 5 WHERE id = 1",
       CHECK_FAILED},
      {"a reason without a time", "UPDATE frames SET rel_path = NULL, redaction_reason = 'user' WHERE id = 1",
       CHECK_FAILED},
      {"redacted with pixels still on disk",
       "UPDATE frames SET redacted_at_ms = 5, redaction_reason = 'user' WHERE id = 1", CHECK_FAILED},
      {"inserted redacted with pixels", FRAME(", rel_path, redacted_at_ms, redaction_reason", ", 'p', 5, 'retention'"),
       CHECK_FAILED},
      {"inserted redacted without reason", FRAME(", redacted_at_ms", ", 5"), CHECK_FAILED},
      {"unknown redaction reason",
       "UPDATE frames SET rel_path = NULL, redacted_at_ms = 5, redaction_reason = 'expired' WHERE id = 1",
       CHECK_FAILED},
      {"every redaction reason",
       "UPDATE frames SET rel_path = NULL, redacted_at_ms = 5, redaction_reason = 'retention';"
       "UPDATE frames SET redaction_reason = 'budget'; UPDATE frames SET redaction_reason = 'blocklist_retro';"
       "UPDATE frames SET redaction_reason = 'user'; UPDATE frames SET redaction_reason = 'policy_unavailable'",
       {}, {{"SELECT count(*) FROM frames WHERE redacted_at_ms = 5 AND rel_path IS NULL", 3}}},
      // recognised text
      {"blob hash twice", "INSERT INTO text_blob (hash, text) VALUES (x'01', 'other')", UNIQUE_FAILED},
      {"text of a blob changes", "UPDATE text_blob SET text = 'edited' WHERE id = 1",
       "text_blob.text is shared by every frame that saw this line",
       {{"SELECT count(*) FROM text_blob WHERE text = 'quarterly planning notes'", 1}}},
      {"blob still shown by a frame", "DELETE FROM text_blob WHERE id = 2", FK_FAILED},
      {"blob no frame shows",
       "INSERT INTO text_blob (id, hash, text) VALUES (9, x'09', 'lonely'); DELETE FROM text_blob WHERE id = 9"},
      {"line index taken", "UPDATE frame_text SET line_index = 0 WHERE id = 3", UNIQUE_FAILED},
      {"negative line index", "UPDATE frame_text SET line_index = -1 WHERE id = 1", CHECK_FAILED},
      {"confidence above one", "UPDATE frame_text SET confidence = 1.01 WHERE id = 1", CHECK_FAILED},
      {"confidence below zero", "UPDATE frame_text SET confidence = -0.01 WHERE id = 1", CHECK_FAILED},
      {"confidence bounds", "UPDATE frame_text SET confidence = 0.0 WHERE id = 1; "
                            "UPDATE frame_text SET confidence = 1.0 WHERE id = 2"},
      {"text of an unknown blob", "UPDATE frame_text SET text_id = 9 WHERE id = 1", FK_FAILED},
      // capture policy
      {"rule defaults", "INSERT INTO blocklist_rules (rule_kind, pattern, origin, created_at_ms) "
                        "VALUES ('bundle_id', 'com.x', 'user', 0)",
       {}, {{"SELECT action = 'block' AND enabled = 1 FROM blocklist_rules", 1}}},
      {"same rule twice", "INSERT INTO blocklist_rules (rule_kind, pattern, origin, created_at_ms) "
                          "VALUES ('bundle_id', 'com.x', 'user', 0), ('bundle_id', 'com.x', 'builtin', 0)",
       UNIQUE_FAILED},
      {"same pattern, other action", "INSERT INTO blocklist_rules (rule_kind, pattern, action, origin, created_at_ms) "
                                     "VALUES ('url_host', 'x.com', 'block', 'user', 0), "
                                     "('url_host', 'x.com', 'allow', 'user', 0)"},
      {"every rule kind", "INSERT INTO blocklist_rules (rule_kind, pattern, origin, created_at_ms) "
                          "VALUES ('bundle_id', 'p', 'user', 0), ('app_name_substr', 'p', 'user', 0), "
                          "('window_title_substr', 'p', 'user', 0), ('url_host', 'p', 'builtin', 0)"},
      {"unknown rule kind", "INSERT INTO blocklist_rules (rule_kind, pattern, origin, created_at_ms) "
                            "VALUES ('path', 'p', 'user', 0)", CHECK_FAILED},
      {"unknown action", "INSERT INTO blocklist_rules (rule_kind, pattern, action, origin, created_at_ms) "
                         "VALUES ('url_host', 'p', 'deny', 'user', 0)", CHECK_FAILED},
      {"unknown origin", "INSERT INTO blocklist_rules (rule_kind, pattern, origin, created_at_ms) "
                         "VALUES ('url_host', 'p', 'admin', 0)", CHECK_FAILED},
      {"enabled 2", "INSERT INTO blocklist_rules (rule_kind, pattern, origin, enabled, created_at_ms) "
                    "VALUES ('url_host', 'p', 'user', 2, 0)", CHECK_FAILED},
      {"every skip reason",
       "INSERT INTO capture_skip_counts (reason, day_utc) SELECT value, '2024-01-01' FROM json_each("
       "'[\"blocklist_app\",\"blocklist_title\",\"blocklist_url\",\"blocklist_window_present\","
       "\"blocklist_display_skip\",\"secure_field\",\"private_browsing\",\"policy_unavailable\",\"unchanged\","
       "\"ocr_backpressure\",\"idle_stopped\",\"locked\",\"permission_missing\",\"secret_detected\"]')",
       {}, {{"SELECT count(*) FROM capture_skip_counts WHERE count = 0", 14}}},
      {"unknown skip reason", "INSERT INTO capture_skip_counts (reason, day_utc) VALUES ('tired', '2024-01-01')",
       CHECK_FAILED},
      {"negative skip count", "INSERT INTO capture_skip_counts (reason, day_utc, count) "
                              "VALUES ('locked', '2024-01-01', -1)", CHECK_FAILED},
      {"skip day twice", "INSERT INTO capture_skip_counts (reason, day_utc) "
                         "VALUES ('locked', '2024-01-01'), ('locked', '2024-01-01')", UNIQUE_FAILED},
      // model reads and credentials
      {"frame read twice by one extractor", "INSERT INTO frame_reads VALUES (1, 'rel-1', 0), (1, 'rel-1', 1)",
       UNIQUE_FAILED},
      {"frame read by a new version", "INSERT INTO frame_reads VALUES (1, 'rel-1', 0), (1, 'rel-2', 1)"},
      {"read of an unknown frame", "INSERT INTO frame_reads VALUES (9, 'rel-1', 0)", FK_FAILED},
      {"empty secret", "INSERT INTO provider_credentials VALUES ('vesk.answer.provider', '', 0)", CHECK_FAILED},
      {"credential replaced, not versioned",
       "INSERT INTO provider_credentials VALUES ('vesk.embed.provider', 'a', 0); "
       "INSERT INTO provider_credentials VALUES ('vesk.embed.provider', 'b', 1)", UNIQUE_FAILED},
  });
}

// Checks which deletes the schema refuses and which it cascades. Display 1 is refused because
// segment 1 and all frames name it. Display 2 is still refused when only frame 3 points at it, so
// a frame's display_id alone blocks the delete. A display 2 that nothing references is deleted.
TEST(SchemaArchive, DeletesAndCascades) {
  Connection conn = world();
  // Reads exist for frames 1 and 2, so deleting frame 1 must leave exactly one read: the cascade
  // follows frame_id rather than clearing the table.
  exec_ok(conn, "INSERT INTO frame_reads VALUES (1, 'rel-1', 0), (2, 'rel-1', 0)");
  // Traced counts: frame 1 carries sightings 1 and 3, so 3 of the 5 remain, and text_blob stays at
  // 2 because blobs are not deleted with frames. Deleting segment 1 takes all three frames and
  // with them every region. Both blobs still remain, even though no region names them any more.
  run_cases(conn, {
      {"display with segments and frames", "DELETE FROM displays WHERE id = 1", FK_FAILED},
      {"display named only by a frame",
       "INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
       "VALUES (2, 'display-2', 1, 1, 0, 0); UPDATE frames SET display_id = 2 WHERE id = 3; "
       "DELETE FROM displays WHERE id = 2", FK_FAILED},
      {"display without anything",
       "INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
       "VALUES (2, 'display-2', 1, 1, 0, 0); DELETE FROM displays WHERE id = 2"},
      {"a frame takes its text regions, reads and sightings but no blob", "DELETE FROM frames WHERE id = 1", {},
       {{"SELECT count(*) FROM frame_text WHERE frame_id = 1", 0},
        {"SELECT count(*) FROM frame_reads WHERE frame_id = 1", 0},
        {"SELECT count(*) FROM frame_reads", 1},
        {"SELECT count(*) FROM sightings WHERE frame_id = 1", 0},
        {"SELECT count(*) FROM sightings", 3},
        {"SELECT count(*) FROM text_blob", 2}}},
      {"a segment takes its frames", "DELETE FROM segments WHERE id = 1", {},
       {{"SELECT count(*) FROM frames", 0}, {"SELECT count(*) FROM frame_text", 0}, {"SELECT count(*) FROM text_blob", 2}}},
  });
}

// After frame 3, the one with the highest id, is deleted, a plain rowid table would give the next
// frame max(id)+1 = 3 again. The expected 4 shows ids keep climbing past deleted rows, so a stored
// id 3 cannot come to name a different frame.
TEST(SchemaArchive, FrameIdsAreNeverReused) {
  Connection conn = world();
  exec_ok(conn, "DELETE FROM frames WHERE id = 3");
  // FRAME inserts into segment 1 at offset 9, which no base frame uses, so only the id is under
  // test.
  exec_ok(conn, FRAME("", ""));
  EXPECT_EQ(scalar(conn, "SELECT max(id) FROM frames"), 4);
}

// text_blob_fts follows text_blob without any explicit index write in the test. 'rterly' is a
// fragment from inside 'quarterly', so a hit with rowid 1 shows two things: matching works on
// substrings, not whole words, and the index rowid equals the blob id.
TEST(SchemaArchive, TrigramSearchFollowsTheBlobs) {
  Connection conn = world();
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM text_blob_fts WHERE text_blob_fts MATCH 'planning'"), 1);
  EXPECT_EQ(scalar(conn, "SELECT rowid FROM text_blob_fts WHERE text_blob_fts MATCH 'rterly'"), 1);
  // A blob inserted after setup must be searchable at once. Its text has no spaces, and matching
  // the three-character run inside it returns rowid 3, the new blob's id.
  exec_ok(conn, "INSERT INTO text_blob (id, hash, text) VALUES (3, x'03', '季度计划会议')");
  EXPECT_EQ(scalar(conn, "SELECT rowid FROM text_blob_fts WHERE text_blob_fts MATCH '计划会'"), 3);
}

// Secure delete: a forgotten line's tokens leave the index pages, not only the query results.
TEST(SchemaArchive, DeletedBlobLeavesNoTokensInTheIndex) {
  Connection conn = world();
  exec_ok(conn, "INSERT INTO text_blob (id, hash, text) VALUES (7, x'07', 'zebracorn passphrase xylophone')");
  // Counts the index's stored data blocks whose raw bytes contain 'xyl'. The base blobs hold no
  // such bytes, so any hit comes from blob 7. This inspects storage rather than query results.
  const std::string pages = "SELECT count(*) FROM text_blob_fts_data WHERE instr(block, CAST('xyl' AS BLOB)) > 0";
  // Precondition: unless the bytes are seen before the delete, the zero after it would prove
  // nothing.
  ASSERT_GT(scalar(conn, pages), 0);
  exec_ok(conn, "DELETE FROM text_blob WHERE id = 7");
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM text_blob_fts WHERE text_blob_fts MATCH 'xylophone'"), 0);
  // Zero here means the bytes were removed from the stored blocks, not merely hidden from MATCH,
  // which is all the previous check alone would show.
  EXPECT_EQ(scalar(conn, pages), 0);
  // Blob 1 still matching shows the delete removed only blob 7's tokens, not the whole index.
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM text_blob_fts WHERE text_blob_fts MATCH 'planning'"), 1);
}

#undef FRAME

}  // namespace
}  // namespace vesk_store::testing
