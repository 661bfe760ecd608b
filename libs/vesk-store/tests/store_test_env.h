#pragma once
// The shared ground of the store's tests: one keyed store per test suite (opening one costs a
// quarter of a second), put back before every test to the rows it held right after opening, and
// builders that write the rows of other families with plain SQL.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vesk_sqlite/connection.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/temp_home.h"
#include "vesk_types/ids.h"

namespace vesk_store::testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;

inline constexpr std::int64_t kNow = 1'700'000'000'000;

// A sighting written directly: of a node or an edge, on a frame or an agent message.
struct SightingRow {
  std::optional<NodeId> node{};
  std::optional<std::int64_t> edge{};
  std::optional<FrameId> frame{};
  std::optional<std::int64_t> message{};
  std::int64_t at_ms = 0;
  std::string source_kind = "ocr";
  std::string extractor = "test-1";
  std::string key;  // the deduplication key; empty gives one of its own
};

class SharedStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_.emplace();
    store_ = open_store(dir() / "user.db");
    if (store_) remember_fresh_rows();
  }

  static void TearDownTestSuite() {
    store_.reset();
    reset_sql_.clear();
    home_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(store_.has_value()) << "store did not open";
    ASSERT_FALSE(reset_sql_.empty()) << "the fresh store's rows were not read";
    reset_rows();
  }

  // Every table back to the rows the store held right after opening, in one transaction.
  static void reset_rows() { exec(reset_sql_); }

  // A further store of its own, e.g. for a test that damages its schema.
  static std::optional<Store> open_store(const fs::path& path) {
    vesk_platform::keychain::FakeKeychain keychain;
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    EXPECT_TRUE(key) << key.error().message();
    if (!key) return std::nullopt;
    auto store = Store::open(path, *key, kNow);
    EXPECT_TRUE(store) << store.error().message();
    if (!store) return std::nullopt;
    return std::move(*store);
  }

  static Store& store() { return *store_; }
  // The suite's own HOME, which also holds the store's file.
  static fs::path dir() { return home_->path(); }
  // The store's connection, for rows written and read with plain SQL.
  static vesk_sqlite::Connection& db() { return connection_of(store()); }

  static void exec(std::string_view sql) {
    auto r = db().exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << sql;
  }

  // A query giving one integer; -1 for no row or NULL.
  static std::int64_t scalar(std::string_view sql) {
    auto v = db().one<std::optional<std::int64_t>>(sql);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
    return v && *v && **v ? ***v : -1;
  }

  // A query giving one text; "<null>" for no row or NULL.
  static std::string text(std::string_view sql) {
    auto v = db().one<std::optional<std::string>>(sql);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
    return v && *v && **v ? ***v : std::string("<null>");
  }

  template <class T>
  static std::string message_of(const Result<T>& r) {
    return r ? std::string("<ok>") : r.error().message();
  }

  // ---- Row builders ----

  // Display 1 with its segment 1, which the frames below belong to.
  static void display_with_segment() {
    exec(
        "INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
        "VALUES (1, 'display-1', 1920, 1080, 0, 0);"
        "INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1')");
  }

  // A frame without pixels in segment 1, next in its segment; `id` picks its id, else the next one.
  static FrameId frame(std::int64_t at_ms, std::optional<std::int64_t> id = std::nullopt,
                       std::int64_t src_width_px = 10, std::int64_t src_height_px = 10) {
    auto r = db().execute(
        "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, "
        "height_px, src_width_px, src_height_px) "
        "VALUES (?1, 1, (SELECT COUNT(*) FROM frames WHERE segment_id = 1), ?2, 1, 'manual', 10, 10, ?3, ?4)",
        id, at_ms, src_width_px, src_height_px);
    EXPECT_TRUE(r) << r.error().message;
    return FrameId{db().last_insert_rowid()};
  }

  // A live node; `id` picks its id, else the next one.
  static NodeId node(std::string_view type, std::string_view label, std::optional<std::string> display = std::nullopt,
                     std::optional<std::int64_t> id = std::nullopt) {
    auto r = db().execute(
        "INSERT INTO nodes (id, node_type, label, display_label, created_at_ms) VALUES (?1, ?2, ?3, ?4, 0)", id, type,
        label, display);
    EXPECT_TRUE(r) << r.error().message;
    return NodeId{db().last_insert_rowid()};
  }

  // Retires `node` into `survivor` the way a merge does; with no survivor, the way resolving does.
  static void retire(NodeId node, std::optional<NodeId> survivor = std::nullopt, std::int64_t at_ms = kNow) {
    std::optional<std::int64_t> into;
    if (survivor) into = survivor->value;
    auto r = db().execute("UPDATE nodes SET retired_into_id = ?1, retired_at_ms = ?2 WHERE id = ?3", into, at_ms,
                          node.value);
    ASSERT_TRUE(r) << r.error().message;
  }

  // An edge written directly, without the store's upsert; `id` picks its id.
  static std::int64_t insert_edge(NodeId src, NodeId dst, std::string_view relation = "uses",
                                  std::optional<std::int64_t> id = std::nullopt) {
    auto r = db().execute(
        "INSERT INTO edges (id, src_node_id, dst_node_id, relation, created_at_ms) VALUES (?1, ?2, ?3, ?4, 0)", id,
        src.value, dst.value, relation);
    EXPECT_TRUE(r) << r.error().message;
    return db().last_insert_rowid();
  }

  static std::int64_t sighting(const SightingRow& s) {
    std::optional<std::int64_t> node, frame;
    if (s.node) node = s.node->value;
    if (s.frame) frame = s.frame->value;
    const std::string key =
        s.key.empty() ? "s" + std::to_string(scalar("SELECT COALESCE(MAX(id), 0) + 1 FROM sightings")) : s.key;
    auto r = db().execute(
        "INSERT INTO sightings (node_id, edge_id, frame_id, session_message_id, observed_at_ms, source_kind, "
        "extractor, dedup_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        node, s.edge, frame, s.message, s.at_ms, s.source_kind, s.extractor, key);
    EXPECT_TRUE(r) << r.error().message;
    return db().last_insert_rowid();
  }

  // A message of agent session 'session-1' (created on first use); gives its id.
  static std::int64_t message() {
    auto& conn = db();
    auto s = conn.execute(
        "INSERT INTO agent_sessions (agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms) "
        "VALUES ('claude', 'session-1', '/t/s.jsonl', NULL, 0, 0) ON CONFLICT (agent, external_id) DO NOTHING");
    EXPECT_TRUE(s) << s.error().message;
    auto m = conn.execute(
        "INSERT INTO session_messages (session_id, seq, role, text, observed_at_ms) "
        "VALUES ((SELECT id FROM agent_sessions WHERE external_id = 'session-1'), "
        "(SELECT COUNT(*) FROM session_messages), 'user', 'x', 0)");
    EXPECT_TRUE(m) << m.error().message;
    return conn.last_insert_rowid();
  }

  // The recognised line `text_id` (text "line <id>", created on first use) as the frame's next line.
  static void text_line(FrameId frame, std::int64_t text_id) {
    exec(fmt::format(
        "INSERT OR IGNORE INTO text_blob (id, hash, text) VALUES ({0}, X'{0:032x}', 'line {0}'); "
        "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
        "VALUES ({1}, (SELECT count(*) FROM frame_text WHERE frame_id = {1}), {0}, 0, 0, 1, 1, 'test', 0)",
        text_id, frame.value));
  }

  // A recognised line with the text given as the frame's next line; equal texts share one stored text.
  static void line(FrameId frame, std::string_view text) {
    auto& conn = db();
    auto blob = conn.execute(
        "INSERT INTO text_blob (hash, text) VALUES (CAST(?1 AS BLOB), ?1) ON CONFLICT (hash) DO NOTHING", text);
    ASSERT_TRUE(blob) << blob.error().message;
    auto r = conn.execute(
        "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
        "VALUES (?1, (SELECT COUNT(*) FROM frame_text WHERE frame_id = ?1), "
        "(SELECT id FROM text_blob WHERE text = ?2), 0, 0, 1, 0.1, 'test', 0)",
        frame.value, text);
    ASSERT_TRUE(r) << r.error().message;
  }

 private:
  static std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  // Copies the rows a fresh store starts with into temporary tables and prepares the batch that
  // empties every table and puts those rows back. Foreign keys are off while it runs, so the order
  // of the deletes does not matter and RESTRICT references cannot refuse it.
  static void remember_fresh_rows() {
    auto& conn = db();
    auto tables = conn.query<std::string>(
        "SELECT name FROM sqlite_master AS t WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' AND NOT EXISTS (SELECT 1 FROM sqlite_master AS v "
        "WHERE v.sql LIKE 'CREATE VIRTUAL TABLE%' AND t.name LIKE v.name || '\\_%' ESCAPE '\\') ORDER BY name");
    auto fts = conn.query<std::string>(
        "SELECT name FROM sqlite_master WHERE sql LIKE 'CREATE VIRTUAL TABLE%USING fts5%' ORDER BY name");
    auto foreign_keys = conn.one<std::int64_t>("PRAGMA foreign_keys");
    ASSERT_TRUE(tables && fts && foreign_keys && *foreign_keys) << "cannot read the schema";
    std::string deletes, refills;
    for (const auto& table : *tables) {
      deletes += "DELETE FROM main." + quoted(table) + ";";
      if (scalar("SELECT EXISTS (SELECT 1 FROM main." + quoted(table) + ")") != 1) continue;
      auto columns = conn.one<std::string>(
          "SELECT group_concat('\"' || replace(name, '\"', '\"\"') || '\"', ', ') FROM pragma_table_xinfo(?1) "
          "WHERE hidden = 0",
          table);
      ASSERT_TRUE(columns && *columns) << "no columns for " << table;
      const std::string seed = "temp." + quoted("fresh_" + table);
      exec("CREATE TEMP TABLE " + seed + " AS SELECT " + **columns + " FROM main." + quoted(table));
      refills +=
          "INSERT INTO main." + quoted(table) + " (" + **columns + ") SELECT " + **columns + " FROM " + seed + ";";
    }
    for (const auto& table : *fts) {
      deletes += "INSERT INTO main." + quoted(table) + " (" + quoted(table) + ") VALUES ('delete-all');";
    }
    const std::string fk_after = fmt::format("PRAGMA foreign_keys = {};", **foreign_keys);
    reset_sql_ = "PRAGMA foreign_keys = OFF; BEGIN IMMEDIATE;" + deletes + "DELETE FROM sqlite_sequence;" + refills +
                 "COMMIT;" + fk_after;
  }

  inline static std::optional<vesk_testing::TempHome> home_;
  inline static std::optional<Store> store_;
  inline static std::string reset_sql_;
};

}  // namespace vesk_store::testing
