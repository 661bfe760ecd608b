#pragma once
// The knowledge tests' store: the shared one, with each test also inside a transaction that is
// rolled back, and builders that file frames with their window, agent messages of a given agent
// and cwd, and nodes and sightings through the store's own writers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store_test_env.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_types/types.h"

namespace vesk_store::testing {

class KnowledgeStore : public SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    exec("BEGIN");
    in_transaction_ = true;
    display_with_segment();
  }
  void TearDown() override {
    if (in_transaction_) exec("ROLLBACK");
  }

  // A frame captured at `at_ms`, optionally with the window it showed.
  FrameId frame(std::int64_t at_ms, std::optional<std::string> app_bundle_id = std::nullopt,
                std::optional<std::string> app_name = std::nullopt,
                std::optional<std::string> window_title = std::nullopt,
                std::optional<std::string> document_url = std::nullopt) {
    auto r = db().execute(
        "INSERT INTO frames (segment_id, offset_index, captured_at_ms, display_id, app_bundle_id, app_name, "
        "window_title, document_url, trigger_kind, width_px, height_px, src_width_px, src_height_px) "
        "VALUES (1, (SELECT COUNT(*) FROM frames), ?1, 1, ?2, ?3, ?4, ?5, 'manual', 10, 10, 10, 10)",
        at_ms, app_bundle_id, app_name, window_title, document_url);
    EXPECT_TRUE(r) << r.error().message;
    return FrameId{db().last_insert_rowid()};
  }

  // A message of an agent session (one session per agent and cwd); gives the message id.
  std::int64_t message(std::string_view agent, std::optional<std::string> cwd) {
    auto& conn = db();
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
    auto id = store().upsert_node(n, kNow);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : NodeId{};
  }

  // A sighting of a node on a frame (or agent message), with its own dedup key unless given.
  std::optional<vesk_types::SightingId> sight(NodeId node, vesk_types::SightingAnchor anchor, std::int64_t at_ms,
                                              std::string_view key = {},
                                              vesk_types::SourceKind kind = vesk_types::SourceKind::ocr) {
    static int counter = 0;
    std::string dedup = key.empty() ? "k" + std::to_string(++counter) : std::string(key);
    vesk_types::Sighting s{vesk_types::SightingTarget::node(node), anchor, at_ms, kind, "test-1", 1.0,
                           vesk_types::DedupKey::from_stored(dedup)};
    auto r = store().record_sighting(s);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : std::nullopt;
  }

 private:
  bool in_transaction_ = false;
};

}  // namespace vesk_store::testing
