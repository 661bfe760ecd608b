#pragma once
// A store for the relation and merge tests: one encrypted store per test suite in a temporary
// directory, emptied of graph and capture rows before each test (the methods under test open
// their own transactions, so a test cannot run inside one), and direct-SQL helpers that file
// nodes with chosen ids, frames, agent messages, sightings and merges.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/store.h"

namespace vesk_store::testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;

inline constexpr std::int64_t kNow = 1'700'000'000'000;

class RelationsStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("vesk-relations-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_ / "home");
    ::setenv("HOME", (*dir_ / "home").c_str(), 1);
    ::setenv("VESK_KEYCHAIN_DIR", (*dir_ / "keychain").c_str(), 1);
    auto store = open_store(*dir_ / "user.db");
    if (store) store_ = new Store(std::move(*store));
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
    if (dir_) fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }

  // A further store of its own, for a test that damages its schema.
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
  static fs::path dir() { return *dir_; }

  void SetUp() override {
    ASSERT_NE(store_, nullptr);
    // Deleting the nodes takes their aliases, edges, rejections, proposals and sightings along.
    sql("DELETE FROM nodes; DELETE FROM session_messages; DELETE FROM agent_sessions; DELETE FROM frames; "
        "DELETE FROM segments; DELETE FROM displays; "
        "DELETE FROM sqlite_sequence WHERE name IN ('nodes', 'edges', 'frames');"
        "INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
        "VALUES (1, 'display-1', 1920, 1080, 0, 0);"
        "INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1')");
  }

  Store& store() { return *store_; }

  void sql(std::string_view batch) {
    auto r = store_->conn().exec(batch);
    ASSERT_TRUE(r) << r.error().message << "\nin: " << batch;
  }

  std::int64_t scalar(std::string_view query) {
    auto v = store_->conn().one<std::int64_t>(query);
    EXPECT_TRUE(v && *v) << (v ? "no row" : v.error().message) << "\nin: " << query;
    return v && *v ? **v : -1;
  }

  std::optional<std::string> text(std::string_view query) {
    auto v = store_->conn().one<std::optional<std::string>>(query);
    EXPECT_TRUE(v && *v) << (v ? "no row" : v.error().message) << "\nin: " << query;
    return v && *v ? **v : std::nullopt;
  }

  // A live node; `id` picks its id, else the next one.
  NodeId node(std::string_view type, std::string_view label, std::optional<std::string> display = std::nullopt,
              std::optional<std::int64_t> id = std::nullopt) {
    auto r = store_->conn().execute(
        "INSERT INTO nodes (id, node_type, label, display_label, created_at_ms) VALUES (?1, ?2, ?3, ?4, 0)", id, type,
        label, display);
    EXPECT_TRUE(r) << r.error().message;
    return NodeId{store_->conn().last_insert_rowid()};
  }

  // Retires `loser` into `survivor` the way a merge does; with no survivor, the way resolving does.
  void retire(NodeId loser, std::optional<NodeId> survivor, std::int64_t at_ms = kNow) {
    std::optional<std::int64_t> into;
    if (survivor) into = survivor->value;
    auto r = store_->conn().execute("UPDATE nodes SET retired_into_id = ?1, retired_at_ms = ?2 WHERE id = ?3", into,
                                    at_ms, loser.value);
    ASSERT_TRUE(r) << r.error().message;
  }

  FrameId frame(std::int64_t at_ms) {
    auto r = store_->conn().execute(
        "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, trigger_kind, width_px, height_px, "
        "src_width_px, src_height_px) VALUES (1, (SELECT COUNT(*) FROM frames), ?1, 1, 'manual', 10, 10, 10, 10)",
        at_ms);
    EXPECT_TRUE(r) << r.error().message;
    return FrameId{store_->conn().last_insert_rowid()};
  }

  // A message of an agent session; gives its id.
  std::int64_t message() {
    auto& conn = store_->conn();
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

  // A sighting of a node on a frame, with a key of its own.
  void sight_node(NodeId node, FrameId frame, std::int64_t at_ms = 1'000) {
    auto r = store_->conn().execute(
        "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES (?1, ?2, ?3, 'ocr', 'test-1', 'n' || (SELECT COUNT(*) FROM sightings))",
        node.value, frame.value, at_ms);
    ASSERT_TRUE(r) << r.error().message;
  }

  // A sighting of an edge on a frame, with a key of its own.
  void sight_edge(std::int64_t edge, FrameId frame, std::int64_t at_ms, std::string_view extractor = "test-1") {
    auto r = store_->conn().execute(
        "INSERT INTO sightings (edge_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES (?1, ?2, ?3, 'ocr', ?4, 'e' || (SELECT COUNT(*) FROM sightings))",
        edge, frame.value, at_ms, extractor);
    ASSERT_TRUE(r) << r.error().message;
  }

  std::int64_t edge(NodeId src, NodeId dst, std::string_view relation,
                    std::optional<std::string_view> metadata = std::nullopt) {
    auto id = store_->upsert_edge(src, dst, relation, metadata, kNow);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : -1;
  }

 private:
  static inline fs::path* dir_ = nullptr;
  static inline Store* store_ = nullptr;
};

}  // namespace vesk_store::testing
