#pragma once
// One encrypted store per test suite for the embeddings, interjection and open-item tests, emptied
// before every test down to one display with three frames. The methods under test open their own
// transactions, so tests are not wrapped in one; rows from other families are written with SQL.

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

namespace vesk_store::items_testing {

namespace fs = std::filesystem;
using vesk_types::FrameId;
using vesk_types::NodeId;

inline constexpr std::int64_t kNow = 1'700'000'000'000;

// Frames 1, 2 and 3, captured at 100, 200 and 300.
inline constexpr std::string_view kEmptyWorld = R"sql(
  DELETE FROM interjection_outcomes;
  DELETE FROM interjection_kind_policy;
  DELETE FROM lifecycle_observations;
  DELETE FROM node_lifecycle_events;
  DELETE FROM node_embeddings;
  DELETE FROM embedding_models;
  DELETE FROM sightings;
  DELETE FROM node_aliases;
  DELETE FROM frames;
  DELETE FROM segments;
  DELETE FROM displays;
  DELETE FROM nodes;
  DELETE FROM sqlite_sequence;
  INSERT INTO displays (id, display_uuid, width_px, height_px, first_seen_ms, last_seen_ms)
    VALUES (1, 'display-1', 1920, 1080, 0, 0);
  INSERT INTO segments (id, display_id, started_at_ms, rel_path) VALUES (1, 1, 0, 'seg-1');
  INSERT INTO frames (id, segment_id, offset_index, captured_at_ms, display_id, trigger_kind,
                      width_px, height_px, src_width_px, src_height_px)
    VALUES (1, 1, 0, 100, 1, 'manual', 10, 10, 10, 10),
           (2, 1, 1, 200, 1, 'manual', 10, 10, 10, 10),
           (3, 1, 2, 300, 1, 'manual', 10, 10, 10, 10);
)sql";

class ItemsStore : public ::testing::Test {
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
                ("vesk-items-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "suite"));
    fs::remove_all(env_->dir);
    fs::create_directories(env_->dir / "home");
    if (const char* home = std::getenv("HOME")) env_->saved_home = home;
    ::setenv("HOME", (env_->dir / "home").c_str(), 1);
    auto key = key::SqlKey::fetch_or_create("vesk.store.user", env_->keychain);
    ASSERT_TRUE(key.has_value()) << key.error().message();
    auto store = Store::open(env_->dir / "user.db", *key, kNow);
    ASSERT_TRUE(store.has_value()) << store.error().message();
    env_->store.emplace(std::move(*store));
  }

  static void TearDownTestSuite() {
    if (!env_) return;
    env_->store.reset();
    if (env_->saved_home) {
      ::setenv("HOME", env_->saved_home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    fs::remove_all(env_->dir);
    env_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(env_ && env_->store) << "store did not open";
    sql(kEmptyWorld);
  }

  static Store& store() { return *env_->store; }

  static void sql(std::string_view batch) {
    auto r = store().conn().exec(batch);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\nin: " << batch;
  }

  // A query giving one integer; -1 for no row or NULL.
  static std::int64_t scalar(std::string_view query) {
    auto v = store().conn().one<std::optional<std::int64_t>>(query);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << query;
    return v && *v && **v ? ***v : -1;
  }

  // A query giving one text; "<null>" for no row or NULL.
  static std::string text(std::string_view query) {
    auto v = store().conn().one<std::optional<std::string>>(query);
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message) << "\nin: " << query;
    return v && *v && **v ? ***v : std::string("<null>");
  }

  // A live node, written directly.
  static NodeId node(std::string_view type, std::string_view label,
                     std::optional<std::string> display_label = std::nullopt) {
    auto r = store().conn().execute(
        "INSERT INTO nodes (node_type, label, display_label, created_at_ms) VALUES (?1, ?2, ?3, 0)", type, label,
        display_label);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    return NodeId{store().conn().last_insert_rowid()};
  }

  // Retires `node` at `at_ms`, into `survivor` the way a merge does, or on its own.
  static void retire(NodeId node, std::optional<NodeId> survivor = std::nullopt, std::int64_t at_ms = kNow) {
    std::optional<std::int64_t> into;
    if (survivor) into = survivor->value;
    auto r = store().conn().execute("UPDATE nodes SET retired_into_id = ?1, retired_at_ms = ?2 WHERE id = ?3", into,
                                    at_ms, node.value);
    ASSERT_TRUE(r.has_value()) << r.error().message;
  }

  // A sighting of the node on the frame under the given deduplication key.
  static void sight(NodeId node, FrameId frame, std::string_view key) {
    auto r = store().conn().execute(
        "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, dedup_key) "
        "VALUES (?1, ?2, 0, 'ocr', 'test-1', ?3)",
        node.value, frame.value, key);
    ASSERT_TRUE(r.has_value()) << r.error().message;
  }

  template <class T>
  static std::string message_of(const Result<T>& r) {
    return r ? std::string("<ok>") : r.error().message();
  }

 private:
  static inline std::unique_ptr<Env> env_;
};

}  // namespace vesk_store::items_testing
