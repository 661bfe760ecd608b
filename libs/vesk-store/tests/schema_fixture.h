#pragma once
// Shared helpers of the schema and ladder tests: plain (unkeyed) connections, stores built to a
// given rung, single-value queries and a runner for tables of SQL cases.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_store/migrate.h"

namespace vesk_store::testing {

using vesk_sqlite::Connection;

inline Connection open_memory() {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn.has_value());
  EXPECT_TRUE(conn->exec("PRAGMA foreign_keys = ON").has_value());
  return std::move(*conn);
}

inline Connection open_file(const std::string& path) {
  auto conn = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn.has_value()) << path;
  EXPECT_TRUE(conn->exec("PRAGMA foreign_keys = ON").has_value());
  return std::move(*conn);
}

inline void exec_ok(Connection& conn, std::string_view sql) {
  auto r = conn.exec(sql);
  ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << sql;
}

// Applies the rungs above the store's current version up to `version`, the way an older build
// would have: no seed, no digest.
inline void build_to(Connection& conn, std::uint32_t version) {
  auto current = migrate::user_version(conn);
  ASSERT_TRUE(current.has_value());
  for (const auto& rung : migrate::LADDER) {
    if (rung.version <= *current) continue;
    if (rung.version > version) break;
    exec_ok(conn, "BEGIN");
    exec_ok(conn, rung.sql);
    exec_ok(conn, "PRAGMA user_version = " + std::to_string(rung.version));
    exec_ok(conn, "COMMIT");
  }
}

inline Connection migrated_memory(std::int64_t now_ms = 1'700'000'000'000) {
  Connection conn = open_memory();
  auto r = migrate::migrate(conn, now_ms);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return conn;
}

inline std::int64_t scalar(Connection& conn, std::string_view sql) {
  auto v = conn.one<std::int64_t>(sql);
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
  return v && *v ? **v : -1;
}

inline std::string text(Connection& conn, std::string_view sql) {
  auto v = conn.one<std::optional<std::string>>(sql);
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
  return v && *v && **v ? ***v : std::string("<null>");
}

// A small world the behaviour tables build on: one display and segment, three frames (the third
// without pixels), two shared text lines, four nodes, an edge, a session with two messages and
// five sightings (frames 1-3 and message 1).
inline constexpr std::string_view BASE_ROWS = R"sql(
  INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms)
    VALUES (1, 'display-1', 1920, 1080, 0, 0);
  INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1');
  INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, rel_path,
                      image_format, bytes, width_px, height_px, src_width_px, src_height_px)
    VALUES (1, 1, 0, 100, 1, 'manual', 'seg-1/0.heic', 'heic', 10, 10, 10, 20, 20),
           (2, 1, 1, 200, 1, 'periodic_floor', 'seg-1/1.heic', 'heic', 10, 10, 10, 20, 20),
           (3, 1, 2, 300, 1, 'app_switch', NULL, NULL, NULL, 10, 10, 20, 20);
  INSERT INTO text_blob (id, hash, text) VALUES (1, x'01', 'quarterly planning notes'), (2, x'02', 'second line');
  INSERT INTO frame_text (id, frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms)
    VALUES (1, 1, 0, 1, 0.0, 0.0, 1.0, 0.1, 'vision-1', 0),
           (2, 2, 0, 1, 0.0, 0.0, 1.0, 0.1, 'vision-1', 0),
           (3, 2, 1, 2, 0.0, 0.1, 1.0, 0.1, 'vision-1', 0);
  INSERT INTO nodes (id, node_type, label, created_at_ms)
    VALUES (1, 'file', 'plan.md', 0), (2, 'repo', 'vesk', 0), (3, 'person', 'ann', 0), (4, 'task', 'ship it', 0);
  INSERT INTO edges (id, src_node_id, dst_node_id, relation, created_at_ms) VALUES (1, 1, 2, 'part_of', 0);
  INSERT INTO agent_sessions (id, agent, external_id, source_path, started_at_ms, ingested_at_ms)
    VALUES (1, 'codex', 'ext-1', '/t/1.jsonl', 0, 0);
  INSERT INTO session_messages (id, session_id, seq, role, text, observed_at_ms)
    VALUES (1, 1, 0, 'user', 'hi', 0), (2, 1, 1, 'assistant', 'hello', 0);
  INSERT INTO sightings (id, node_id, edge_id, frame_id, session_message_id, observed_at_ms, source_kind,
                         extractor, dedup_key)
    VALUES (1, 1, NULL, 1, NULL, 100, 'ocr', 'x', 'a'),
           (2, 1, NULL, 2, NULL, 200, 'ocr', 'x', 'b'),
           (3, NULL, 1, 1, NULL, 100, 'ocr', 'x', 'a'),
           (4, 2, NULL, NULL, 1, 150, 'agent_session', 'x', 'c'),
           (5, 3, NULL, 3, NULL, 300, 'ax', 'x', 'd');
)sql";

inline Connection world() {
  Connection conn = migrated_memory();
  exec_ok(conn, BASE_ROWS);
  return conn;
}

// ---- tables of SQL cases ----

struct Check {
  std::string_view query;  // gives one integer
  std::int64_t expected;
};

struct SqlCase {
  std::string_view name;
  std::string_view sql;
  // Empty: the batch must succeed. Otherwise it must fail with a message containing this text.
  std::string_view fails_with = {};
  std::vector<Check> checks = {};
};

inline constexpr std::string_view CHECK_FAILED = "CHECK constraint failed";
inline constexpr std::string_view FK_FAILED = "FOREIGN KEY constraint failed";
inline constexpr std::string_view UNIQUE_FAILED = "UNIQUE constraint failed";
inline constexpr std::string_view NOT_NULL_FAILED = "NOT NULL constraint failed";

// Runs each case inside a savepoint that is rolled back afterwards, so cases see the same data.
inline void run_cases(Connection& conn, const std::vector<SqlCase>& cases) {
  for (const SqlCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    exec_ok(conn, "SAVEPOINT sql_case");
    auto r = conn.exec(c.sql);
    if (c.fails_with.empty()) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message);
    } else {
      EXPECT_FALSE(r.has_value()) << c.name << ": was accepted";
      if (!r) {
        EXPECT_NE(r.error().message.find(c.fails_with), std::string::npos)
            << c.name << ": failed with \"" << r.error().message << "\"";
      }
    }
    for (const Check& check : c.checks) EXPECT_EQ(scalar(conn, check.query), check.expected) << c.name << ": " << check.query;
    exec_ok(conn, "ROLLBACK TO sql_case");
    exec_ok(conn, "RELEASE sql_case");
  }
}

}  // namespace vesk_store::testing
