#pragma once
// One store per suite for the Forget tests, emptied before each test (Forget runs its own
// transactions, so tests cannot be wrapped in one), with builders for frames with images, text
// lines, nodes, edges, sightings and agent messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/store.h"
#include "vesk_types/types.h"

namespace vesk_store::testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;
using vesk_types::SightingAnchor;

inline constexpr std::int64_t kForgetNow = 1'700'000'000'000;

// What a frame showed, for the rule tests.
struct Window {
  std::optional<std::string> bundle_id{};
  std::optional<std::string> title{};
  std::optional<std::string> url{};
};

class ForgetStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("vesk-forget-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_suite()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    vesk_platform::keychain::FakeKeychain keychain;
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", keychain);
    ASSERT_TRUE(key) << key.error().message();
    auto opened = Store::open(dir_ / "user.db", *key, kForgetNow);
    ASSERT_TRUE(opened) << opened.error().message();
    store_.emplace(std::move(*opened));
  }
  static void TearDownTestSuite() {
    store_.reset();
    fs::remove_all(dir_);
  }

  void SetUp() override {
    ASSERT_TRUE(store_.has_value());
    sql("DELETE FROM frames; DELETE FROM text_blob; DELETE FROM agent_sessions; "
        "DELETE FROM session_message_tombstones; DELETE FROM forgotten_sessions; DELETE FROM nodes; "
        "DELETE FROM segments; DELETE FROM displays; "
        "UPDATE store_counters SET value = 0 WHERE key = 'pixel_bytes_on_disk'; "
        "INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms) "
        "VALUES (1, 'display-1', 1920, 1080, 0, 0); "
        "INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1');");
    fs::remove_all(store_->frames_dir());
    fs::create_directories(store_->frames_dir() / "seg-1");
  }

  static Store& store() { return *store_; }

  void sql(std::string_view batch) {
    auto r = store_->conn().exec(batch);
    ASSERT_TRUE(r) << r.error().message << "\nin: " << batch;
  }
  std::int64_t scalar(std::string_view query) {
    auto v = store_->conn().one<std::int64_t>(query);
    EXPECT_TRUE(v && *v) << (v ? "no row" : v.error().message) << "\nin: " << query;
    return v && *v ? **v : -1;
  }
  std::int64_t pixel_counter() { return scalar("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"); }

  // A frame, with an image file of `bytes` bytes when bytes > 0.
  FrameId frame(const Window& w = Window{}, std::int64_t bytes = 0) {
    auto& conn = store_->conn();
    std::optional<std::string> rel_path;
    std::optional<std::int64_t> size;
    const std::int64_t index = next_index_++;
    if (bytes > 0) {
      rel_path = "seg-1/" + std::to_string(index) + ".jpg";
      size = bytes;
      std::ofstream(store_->frames_dir() / *rel_path, std::ios::binary) << std::string(bytes, 'p');
    }
    auto r = conn.execute(
        "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, window_title, "
        "document_url, trigger_kind, rel_path, image_format, bytes, width_px, height_px, src_width_px, "
        "src_height_px) VALUES (1, ?1, 1000, 1, ?2, ?3, ?4, 'manual', ?5, CASE WHEN ?5 IS NULL THEN NULL ELSE "
        "'jpeg' END, ?6, 10, 10, 10, 10)",
        index, w.bundle_id, w.title, w.url, rel_path, size);
    EXPECT_TRUE(r) << r.error().message;
    const FrameId id{conn.last_insert_rowid()};
    if (size) {
      auto c = conn.execute("UPDATE store_counters SET value = value + ?1 WHERE key = 'pixel_bytes_on_disk'", *size);
      EXPECT_TRUE(c);
    }
    return id;
  }

  fs::path image_of(FrameId frame) {
    auto p = store_->conn().one<std::string>("SELECT rel_path FROM frames WHERE id = ?1", frame.value);
    return p && *p ? store_->frames_dir() / **p : fs::path();
  }

  // A recognised line; equal texts share one stored text.
  void line(FrameId frame, std::string_view text) {
    auto& conn = store_->conn();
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

  NodeId node(std::string_view label, std::string_view type = "topic") {
    auto r = store_->conn().execute("INSERT INTO nodes (node_type, label, created_at_ms) VALUES (?1, ?2, 0)", type,
                                    label);
    EXPECT_TRUE(r) << r.error().message;
    return NodeId{store_->conn().last_insert_rowid()};
  }
  void retire(NodeId loser, NodeId survivor) {
    auto r = store_->conn().execute("UPDATE nodes SET retired_into_id = ?1, retired_at_ms = 1 WHERE id = ?2",
                                    survivor.value, loser.value);
    ASSERT_TRUE(r) << r.error().message;
  }
  std::int64_t edge(NodeId src, NodeId dst) {
    auto r = store_->conn().execute(
        "INSERT INTO edges (src_node_id, dst_node_id, relation, created_at_ms) VALUES (?1, ?2, 'mentions', 0)",
        src.value, dst.value);
    EXPECT_TRUE(r) << r.error().message;
    return store_->conn().last_insert_rowid();
  }

  void sight(NodeId node, SightingAnchor anchor) { sight_target(vesk_types::SightingTarget::node(node), anchor); }
  void sight_edge(std::int64_t edge_id, SightingAnchor anchor) {
    sight_target(vesk_types::SightingTarget::edge(edge_id), anchor);
  }

  // A session (created on first use) and one message in it at the next position; gives the message id.
  std::int64_t message(std::string_view external_id, std::string_view text = "hi") {
    auto s = store_->upsert_agent_session("claude-code", external_id, "/t/" + std::string(external_id) + ".jsonl",
                                          std::nullopt, 0, 0);
    EXPECT_TRUE(s && *s);
    if (!s || !*s) return -1;
    auto m = store_->insert_session_message((*s)->session_id, (*s)->next_seq, "user", text, 0);
    EXPECT_TRUE(m && *m);
    return m && *m ? **m : -1;
  }
  std::int64_t session_id(std::string_view external_id) {
    auto v = store_->conn().one<std::int64_t>("SELECT id FROM agent_sessions WHERE external_id = ?1", external_id);
    return v && *v ? **v : -1;
  }

  std::int64_t count(std::string_view table) { return scalar("SELECT COUNT(*) FROM " + std::string(table)); }

 private:
  void sight_target(vesk_types::SightingTarget target, SightingAnchor anchor) {
    vesk_types::Sighting s{target, anchor, 1000, vesk_types::SourceKind::ocr, "test-1", 1.0,
                           vesk_types::DedupKey::from_stored("k" + std::to_string(++dedup_))};
    auto r = store_->record_sighting(s);
    ASSERT_TRUE(r) << r.error().message();
  }

  static inline fs::path dir_;
  static inline std::optional<Store> store_;
  std::int64_t next_index_ = 0;
  int dedup_ = 0;
};

}  // namespace vesk_store::testing
