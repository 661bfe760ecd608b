#pragma once
// A store for the knowledge tests: one encrypted store per test suite in a temporary directory,
// each test inside a transaction that is rolled back, and direct-SQL helpers that file displays,
// frames, text lines, agent messages and merges without the archive's own writers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/store.h"
#include "vesk_types/types.h"

namespace vesk_store::testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;

inline constexpr std::int64_t kNow = 1'700'000'000'000;

class KnowledgeStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("vesk-knowledge-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_ / "home");
    for (auto& [name, saved] : saved_env()) {
      if (const char* v = std::getenv(name)) saved = v;
    }
    ::setenv("HOME", (*dir_ / "home").c_str(), 1);
    ::setenv("VESK_KEYCHAIN_DIR", (*dir_ / "keychain").c_str(), 1);
    vesk_platform::keychain::FakeKeychain keychain;
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    ASSERT_TRUE(key) << key.error().message();
    auto store = Store::open(*dir_ / "user.db", *key, kNow);
    ASSERT_TRUE(store) << store.error().message();
    store_ = new Store(std::move(*store));
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
    if (dir_) fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
    for (auto& [name, saved] : saved_env()) {
      if (saved) ::setenv(name, saved->c_str(), 1);
      else ::unsetenv(name);
      saved.reset();
    }
  }

  void SetUp() override {
    ASSERT_NE(store_, nullptr);
    sql("BEGIN");
    sql("INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
        "VALUES (1, 'display-1', 1920, 1080, 0, 0)");
    sql("INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1')");
  }
  void TearDown() override {
    if (store_) sql("ROLLBACK");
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

  // A frame captured at `at_ms`, optionally with the window it showed.
  FrameId frame(std::int64_t at_ms, std::optional<std::string> app_bundle_id = std::nullopt,
                std::optional<std::string> app_name = std::nullopt,
                std::optional<std::string> window_title = std::nullopt,
                std::optional<std::string> document_url = std::nullopt) {
    auto r = store_->conn().execute(
        "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, app_name, "
        "window_title, document_url, trigger_kind, width_px, height_px, src_width_px, src_height_px) "
        "VALUES (1, (SELECT COUNT(*) FROM frames), ?1, 1, ?2, ?3, ?4, ?5, 'manual', 10, 10, 10, 10)",
        at_ms, app_bundle_id, app_name, window_title, document_url);
    EXPECT_TRUE(r) << r.error().message;
    return FrameId{store_->conn().last_insert_rowid()};
  }

  // A recognised line on a frame; equal texts share one stored text.
  void line(FrameId frame, std::string_view text) {
    auto& conn = store_->conn();
    auto blob = conn.execute("INSERT INTO text_blob (hash, text) VALUES (CAST(?1 AS BLOB), ?1) "
                             "ON CONFLICT (hash) DO NOTHING",
                             text);
    ASSERT_TRUE(blob) << blob.error().message;
    auto r = conn.execute(
        "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
        "VALUES (?1, (SELECT COUNT(*) FROM frame_text WHERE frame_id = ?1), "
        "(SELECT id FROM text_blob WHERE text = ?2), 0, 0, 1, 0.1, 'test', 0)",
        frame.value, text);
    ASSERT_TRUE(r) << r.error().message;
  }

  // A message of an agent session (one session per agent and cwd); gives the message id.
  std::int64_t message(std::string_view agent, std::optional<std::string> cwd) {
    auto& conn = store_->conn();
    auto s = conn.execute(
        "INSERT INTO agent_sessions (agent, external_id, source_path, cwd, started_at_ms, ingested_at_ms) "
        "VALUES (?1, ?2, '/t/s.jsonl', ?3, 0, 0) ON CONFLICT (agent, external_id) DO NOTHING",
        agent, std::string(agent) + cwd.value_or(""), cwd);
    EXPECT_TRUE(s) << s.error().message;
    auto m = conn.execute(
        "INSERT INTO session_messages (session_id, seq, role, text, observed_at_ms) "
        "VALUES ((SELECT id FROM agent_sessions WHERE agent = ?1 AND external_id = ?2), "
        "(SELECT COUNT(*) FROM session_messages), 'user', 'x', 0)",
        agent, std::string(agent) + cwd.value_or(""));
    EXPECT_TRUE(m) << m.error().message;
    return conn.last_insert_rowid();
  }

  NodeId node(std::string_view type, std::string_view label) {
    knowledge::NewNode n;
    n.node_type = std::string(type);
    n.label = std::string(label);
    auto id = store_->upsert_node(n, kNow);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : NodeId{};
  }

  // Retires `loser` into `survivor` the way a merge does.
  void retire(NodeId loser, std::optional<NodeId> survivor) {
    std::optional<std::int64_t> into;
    if (survivor) into = survivor->value;
    auto r = store_->conn().execute("UPDATE nodes SET retired_into_id = ?1, retired_at_ms = ?2 WHERE id = ?3", into,
                                    kNow, loser.value);
    ASSERT_TRUE(r) << r.error().message;
  }

  // A sighting of a node on a frame (or agent message), with its own dedup key unless given.
  std::optional<vesk_types::SightingId> sight(NodeId node, vesk_types::SightingAnchor anchor, std::int64_t at_ms,
                                              std::string_view key = {},
                                              vesk_types::SourceKind kind = vesk_types::SourceKind::ocr) {
    static int counter = 0;
    std::string dedup = key.empty() ? "k" + std::to_string(++counter) : std::string(key);
    vesk_types::Sighting s{vesk_types::SightingTarget::node(node), anchor, at_ms, kind, "test-1", 1.0,
                           vesk_types::DedupKey::from_stored(dedup)};
    auto r = store_->record_sighting(s);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : std::nullopt;
  }

 private:
  // HOME and the keychain directory as they were before the suite pointed them at its own.
  static std::array<std::pair<const char*, std::optional<std::string>>, 2>& saved_env() {
    static std::array<std::pair<const char*, std::optional<std::string>>, 2> env{
        {{"HOME", std::nullopt}, {"VESK_KEYCHAIN_DIR", std::nullopt}}};
    return env;
  }

  static inline fs::path* dir_ = nullptr;
  static inline Store* store_ = nullptr;
};

}  // namespace vesk_store::testing
