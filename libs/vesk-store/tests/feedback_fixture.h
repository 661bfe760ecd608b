#pragma once
// One store per test suite for the claim-feedback, profile and delivery-outcome tests, emptied
// before every test and given ten frames on one display. Rows of other families are written with
// plain SQL through the helpers below.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_answer/redact.h"
#include "vesk_platform/keychain_fake.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_store::feedback_testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;

inline constexpr std::int64_t kNow = 1'700'000'000'000;

inline constexpr std::string_view kEmpty = R"sql(
  DELETE FROM delivery_outcomes;
  DELETE FROM profiles;
  DELETE FROM claim_feedback;
  DELETE FROM semantic_transitions;
  DELETE FROM semantic_states;
  DELETE FROM claims;
  DELETE FROM sightings;
  DELETE FROM edges;
  DELETE FROM frame_text;
  DELETE FROM text_blob;
  DELETE FROM session_messages;
  DELETE FROM agent_sessions;
  DELETE FROM frames;
  DELETE FROM segments;
  DELETE FROM displays;
  DELETE FROM nodes;
  DELETE FROM sqlite_sequence;
  INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms)
    VALUES (1, 'display-1', 1920, 1080, 0, 0);
  INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1');
)sql";

// The redaction and fingerprint the daemon passes in.
inline std::string real_redact(std::string_view text) { return vesk_answer::redact::redact(text).text; }
inline std::string real_fingerprint(std::string_view text) { return vesk_answer::hosted::claim_fingerprint(text); }

class FeedbackFixture : public ::testing::Test {
 protected:
  struct Env {
    fs::path dir;
    std::optional<std::string> saved_home;
    vesk_platform::keychain::FakeKeychain keychain;
    std::optional<Store> store;
  };

  static void SetUpTestSuite() {
    env_ = std::make_unique<Env>();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_suite();
    env_->dir = fs::temp_directory_path() /
                ("vesk-feedback-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "suite"));
    fs::remove_all(env_->dir);
    fs::create_directories(env_->dir / "home");
    if (const char* home = std::getenv("HOME")) env_->saved_home = home;
    ::setenv("HOME", (env_->dir / "home").c_str(), 1);
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", env_->keychain);
    ASSERT_TRUE(key.has_value());
    auto store = Store::open(env_->dir / "user.db", *key, kNow);
    ASSERT_TRUE(store.has_value()) << store.error().message();
    env_->store.emplace(std::move(*store));
  }

  static void TearDownTestSuite() {
    if (!env_) return;
    env_->store.reset();
    if (env_->saved_home) ::setenv("HOME", env_->saved_home->c_str(), 1);
    else ::unsetenv("HOME");
    fs::remove_all(env_->dir);
    env_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(env_ && env_->store) << "store did not open";
    exec(kEmpty);
    add_frames(1, 10);
  }

  static Store& store() { return *env_->store; }

  static void exec(std::string_view sql) {
    auto r = store().conn().exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << sql;
  }

  // Frames first..last (ids and capture times), without pixels.
  static void add_frames(std::int64_t first, std::int64_t last) {
    exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT {0} UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
        "INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, "
        "width_px, height_px, src_width_px, src_height_px) "
        "SELECT i, 1, i, i * 100, 1, 'manual', 10, 10, 20, 20 FROM n",
        first, last));
  }

  static void add_node(std::int64_t id, std::optional<std::int64_t> retired_into = std::nullopt) {
    exec(fmt::format(
        "INSERT INTO nodes (id, node_type, label, created_at_ms, retired_into_id, retired_at_ms) "
        "VALUES ({0}, 'topic', 'node {0}', 0, {1}, {2})",
        id, retired_into ? std::to_string(*retired_into) : "NULL", retired_into ? "1" : "NULL"));
  }

  static void add_edge(std::int64_t id, std::int64_t src, std::int64_t dst) {
    exec(fmt::format(
        "INSERT INTO edges (id, src_node_id, dst_node_id, relation, created_at_ms) VALUES ({}, {}, {}, 'uses', 0)", id,
        src, dst));
  }

  static void sight_node(std::int64_t node, std::int64_t frame) {
    exec(fmt::format(
        "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES ({0}, {1}, 0, 'ocr', 'x', 'n{0}f{1}')",
        node, frame));
  }

  static void sight_edge(std::int64_t edge, std::int64_t frame) {
    exec(fmt::format(
        "INSERT INTO sightings (edge_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES ({0}, {1}, 0, 'ocr', 'x', 'e{0}f{1}')",
        edge, frame));
  }

  // The recognised line `text_id` (created on first use) shown on the frame.
  static void show_line(std::int64_t frame, std::int64_t text_id) {
    exec(fmt::format(
        "INSERT OR IGNORE INTO text_blob (id, hash, text) VALUES ({0}, X'{0:032x}', 'line {0}'); "
        "INSERT INTO frame_text (frame_id, line_index, text_id, x, y, w, h, engine, created_at_ms) "
        "VALUES ({1}, (SELECT count(*) FROM frame_text WHERE frame_id = {1}), {0}, 0, 0, 1, 1, 'test', 0)",
        text_id, frame));
  }

  // A query giving one integer (-1 for no row or NULL).
  static std::int64_t count(std::string_view sql) {
    auto v = store().conn().one<std::optional<std::int64_t>>(sql);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
    return v && *v && **v ? ***v : -1;
  }

  // A query giving one text ("<null>" for no row or NULL).
  static std::string text(std::string_view sql) {
    auto v = store().conn().one<std::optional<std::string>>(sql);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << sql;
    return v && *v && **v ? ***v : std::string("<null>");
  }

  template <class T>
  static std::string message_of(const Result<T>& r) {
    return r ? std::string("<ok>") : r.error().message();
  }

  static std::vector<FrameId> frames(std::initializer_list<std::int64_t> ids) {
    std::vector<FrameId> out;
    for (auto id : ids) out.push_back(FrameId{id});
    return out;
  }

 private:
  inline static std::unique_ptr<Env> env_;
};

}  // namespace vesk_store::feedback_testing
