#pragma once
// The semantic tests' world, written over the shared store before every test: a display with
// three frames, four nodes, an agent session with one message, and six sightings.

#include <string>
#include <string_view>

#include "store_test_env.h"

namespace vesk_store::semantic_testing {

using testing::kNow;
using vesk_types::FrameId;
using vesk_types::NodeId;
using vesk_types::SightingId;

// Frames 1-3 captured at 100, 200, 300; nodes 1 task, 2 repo, 3 person, 4 project; session 1
// with message 1. Sightings: 1 node 1 on frame 1, 2 node 1 on frame 2, 3 node 2 on frame 1,
// 4 node 3 on frame 3, 5 node 2 on message 1, 6 node 4 on frame 2.
inline constexpr std::string_view kWorld = R"sql(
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

class SemanticFixture : public testing::SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    display_with_segment();
    exec(kWorld);
  }

  // Empties the store and writes the world again, for a test that runs several cases.
  static void reset_world() {
    reset_rows();
    display_with_segment();
    exec(kWorld);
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
};

}  // namespace vesk_store::semantic_testing
