#pragma once
// One store per test suite for the semantic tests, reset to a small world before every test:
// a display with three frames, four nodes, an agent session with one message, and six sightings.
// The rows the tests need from other families are written with plain SQL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_platform/keychain_fake.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"

namespace vesk_store::semantic_testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;
using vesk_types::SightingId;

inline constexpr std::int64_t kNow = 1'700'000'000'000;

// Frames 1-3 captured at 100, 200, 300; nodes 1 task, 2 repo, 3 person, 4 project; session 1
// with message 1. Sightings: 1 node 1 on frame 1, 2 node 1 on frame 2, 3 node 2 on frame 1,
// 4 node 3 on frame 3, 5 node 2 on message 1, 6 node 4 on frame 2.
inline constexpr std::string_view kWorld = R"sql(
  DELETE FROM work_scopes;
  DELETE FROM claims;
  DELETE FROM semantic_states;
  DELETE FROM sightings;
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
  INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind, rel_path,
                      image_format, bytes, width_px, height_px, src_width_px, src_height_px)
    VALUES (1, 1, 0, 100, 1, 'manual', 'seg-1/0.heic', 'heic', 10, 10, 10, 20, 20),
           (2, 1, 1, 200, 1, 'periodic_floor', 'seg-1/1.heic', 'heic', 10, 10, 10, 20, 20),
           (3, 1, 2, 300, 1, 'app_switch', 'seg-1/2.heic', 'heic', 10, 10, 10, 20, 20);
  INSERT INTO nodes (id, node_type, label, created_at_ms)
    VALUES (1, 'task', 'ship it', 0), (2, 'repo', 'vesk', 0), (3, 'person', 'ann', 0), (4, 'project', 'apollo', 0);
  INSERT INTO agent_sessions (id, agent, external_id, source_path, started_at_ms, ingested_at_ms)
    VALUES (1, 'codex', 'ext-1', '/t/1.jsonl', 0, 0);
  INSERT INTO session_messages (id, session_id, seq, role, text, observed_at_ms)
    VALUES (1, 1, 0, 'user', 'hi', 0);
  INSERT INTO sightings (id, node_id, frame_id, session_message_id, observed_at_ms, source_kind, extractor, dedup_key)
    VALUES (1, 1, 1, NULL, 100, 'ocr', 'x', 'a'),
           (2, 1, 2, NULL, 200, 'ocr', 'x', 'b'),
           (3, 2, 1, NULL, 100, 'ax', 'x', 'c'),
           (4, 3, 3, NULL, 300, 'ocr', 'x', 'd'),
           (5, 2, NULL, 1, 150, 'agent_session', 'x', 'e'),
           (6, 4, 2, NULL, 200, 'url', 'x', 'f');
)sql";

class SemanticFixture : public ::testing::Test {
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
                ("vesk-semantic-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "suite"));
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
    exec(kWorld);
  }

  static Store& store() { return *env_->store; }

  static void exec(std::string_view sql) {
    auto r = store().conn().exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << sql;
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

  // Row counts of every table a semantic write touches, to show that a refusal wrote nothing.
  static std::string footprint() {
    return text(
        "SELECT (SELECT count(*) FROM claims) || '/' || (SELECT count(*) FROM claim_sources) || '/' || "
        "(SELECT count(*) FROM semantic_states) || '/' || (SELECT count(*) FROM semantic_state_sources) || '/' || "
        "(SELECT count(*) FROM semantic_transitions) || '/' || (SELECT count(*) FROM semantic_transition_sources) "
        "|| '/' || (SELECT count(*) FROM sightings) || '/' || "
        "(SELECT group_concat(id || status || coalesce(valid_to_ms, '-'), ',') FROM semantic_states)");
  }

  template <class T>
  static std::string message_of(const Result<T>& r) {
    return r ? std::string("<ok>") : r.error().message();
  }

 private:
  inline static std::unique_ptr<Env> env_;
};

}  // namespace vesk_store::semantic_testing
