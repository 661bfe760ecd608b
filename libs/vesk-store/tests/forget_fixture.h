#pragma once
// The Forget tests' store: the shared one (Forget runs its own transactions, so tests cannot be
// wrapped in one), with display 1 and segment 1 filed, and builders for frames with images and the
// window they showed, nodes, edges, sightings and agent messages.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "store_test_env.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_types/types.h"

namespace vesk_store::testing {

using vesk_types::SightingAnchor;

inline constexpr std::int64_t kForgetNow = kNow;

// What a frame showed, for the rule tests.
struct Window {
  std::optional<std::string> bundle_id{};
  std::optional<std::string> title{};
  std::optional<std::string> url{};
};

class ForgetStore : public SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    display_with_segment();
    fs::remove_all(store().frames_dir());
    fs::create_directories(store().frames_dir() / "seg-1");
  }

  std::int64_t pixel_counter() { return scalar("SELECT value FROM store_counters WHERE key = 'pixel_bytes_on_disk'"); }

  // A frame, with an image file of `bytes` bytes when bytes > 0.
  FrameId frame(const Window& w = Window{}, std::int64_t bytes = 0) {
    auto& conn = db();
    std::optional<std::string> rel_path;
    std::optional<std::int64_t> size;
    const std::int64_t index = next_index_++;
    if (bytes > 0) {
      rel_path = "seg-1/" + std::to_string(index) + ".jpg";
      size = bytes;
      std::ofstream(store().frames_dir() / *rel_path, std::ios::binary) << std::string(bytes, 'p');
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
    auto p = db().one<std::string>("SELECT rel_path FROM frames WHERE id = ?1", frame.value);
    return p && *p ? store().frames_dir() / **p : fs::path();
  }

  NodeId node(std::string_view label, std::string_view type = "topic") { return SharedStoreTest::node(type, label); }
  void retire(NodeId loser, NodeId survivor) { SharedStoreTest::retire(loser, survivor, 1); }
  std::int64_t edge(NodeId src, NodeId dst) { return insert_edge(src, dst, "mentions"); }

  void sight(NodeId node, SightingAnchor anchor) { sight_target(vesk_types::SightingTarget::node(node), anchor); }
  void sight_edge(std::int64_t edge_id, SightingAnchor anchor) {
    sight_target(vesk_types::SightingTarget::edge(edge_id), anchor);
  }

  // A session (created on first use) and one message in it at the next position; gives the message id.
  std::int64_t message(std::string_view external_id, std::string_view text = "hi") {
    auto s = store().upsert_agent_session("claude-code", external_id, "/t/" + std::string(external_id) + ".jsonl",
                                          std::nullopt, 0, 0);
    EXPECT_TRUE(s && *s);
    if (!s || !*s) return -1;
    auto m = store().insert_session_message((*s)->session_id, (*s)->next_seq, "user", text, 0);
    EXPECT_TRUE(m && *m);
    return m && *m ? **m : -1;
  }
  std::int64_t session_id(std::string_view external_id) {
    auto v = db().one<std::int64_t>("SELECT id FROM agent_sessions WHERE external_id = ?1", external_id);
    return v && *v ? **v : -1;
  }

  std::int64_t count(std::string_view table) { return scalar("SELECT COUNT(*) FROM " + std::string(table)); }

 private:
  void sight_target(vesk_types::SightingTarget target, SightingAnchor anchor) {
    vesk_types::Sighting s{target, anchor, 1000, vesk_types::SourceKind::ocr, "test-1", 1.0,
                           vesk_types::DedupKey::from_stored("k" + std::to_string(++dedup_))};
    auto r = store().record_sighting(s);
    ASSERT_TRUE(r) << r.error().message();
  }

  std::int64_t next_index_ = 0;
  int dedup_ = 0;
};

}  // namespace vesk_store::testing
