// Seeding the main database for the tests of writes through the daemon (frames, entities seen on
// them, agent sessions, merge proposals, delivered semantic states), and loop steps that record
// the follow-ups a write starts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_sqlite/connection.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/blocklist/subject.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_types/dedup_key.h"
#include "vesk_types/ids.h"
#include "vesk_types/sighting.h"
#include "vesk_types/source_kind.h"

namespace vesk_daemon::testing {

// Frames on one display, in one segment.
class WriteSeed {
 public:
  explicit WriteSeed(vesk_store::Store& store) : store_(store) {
    auto display =
        store_.upsert_display(vesk_store::archive::DisplayInfo{.display_uuid = "seed", .width_px = 100, .height_px = 100}, 1);
    EXPECT_TRUE(display);
    display_ = display.value_or(0);
    auto segment = store_.open_segment(display_, 1, "seg-1-seed");
    EXPECT_TRUE(segment);
    segment_ = segment.value_or(0);
  }

  // A frame of an application with one line of text.
  vesk_types::FrameId frame(std::int64_t at_ms, std::string bundle_id, std::string title = "notes",
                            std::optional<std::string> url = std::nullopt) {
    auto id = store_.insert_frame(vesk_store::archive::NewFrame{.segment_id = segment_,
                                                                .captured_at_ms = at_ms,
                                                                .display_id = display_,
                                                                .app_bundle_id = std::move(bundle_id),
                                                                .app_name = "App",
                                                                .window_title = std::move(title),
                                                                .document_url = std::move(url),
                                                                .src_width_px = 100,
                                                                .src_height_px = 100});
    EXPECT_TRUE(id) << id.error().message();
    std::vector<vesk_store::archive::NewTextLine> text{{.text = "seen text " + std::to_string(at_ms), .w = 0.5, .h = 0.1}};
    EXPECT_TRUE(store_.insert_frame_text(*id, text, "test", at_ms));
    return *id;
  }

  vesk_types::NodeId node(std::string type, std::string label) {
    vesk_store::knowledge::NewNode new_node;
    new_node.node_type = std::move(type);
    new_node.label = std::move(label);
    auto id = store_.upsert_node(new_node, 1);
    EXPECT_TRUE(id) << id.error().message();
    return *id;
  }

  // A live node written as it is, without the store's matching of similar labels.
  vesk_types::NodeId raw_node(std::string_view type, std::string_view label) {
    auto r = sql().execute("INSERT INTO nodes (node_type, label, created_at_ms) VALUES (?1, ?2, 1)", type, label);
    EXPECT_TRUE(r);
    return vesk_types::NodeId{sql().last_insert_rowid()};
  }

  void seen_on_frame(vesk_types::NodeId node, vesk_types::FrameId frame, std::int64_t at_ms) {
    sight(node, vesk_types::SightingAnchor::frame(frame), at_ms);
  }

  // A session of the agent with one message per text, each naming the node; the message ids.
  std::vector<std::int64_t> session(std::string_view agent, std::string_view external_id,
                                    const std::vector<std::string>& texts, std::optional<vesk_types::NodeId> node,
                                    std::int64_t at_ms) {
    auto resume = store_.upsert_agent_session(agent, external_id, "/tmp/transcript.jsonl", std::nullopt, at_ms, at_ms);
    EXPECT_TRUE(resume && *resume);
    std::vector<std::int64_t> ids;
    std::int64_t seq = 0;
    for (const auto& text : texts) {
      auto id = store_.insert_session_message((*resume)->session_id, seq++, "user", text, at_ms);
      EXPECT_TRUE(id && *id);
      ids.push_back(**id);
      if (node) sight(*node, vesk_types::SightingAnchor::session_message(**id), at_ms);
    }
    return ids;
  }

  vesk_sqlite::Connection& sql() { return vesk_store::testing::connection_of(store_); }

 private:
  void sight(vesk_types::NodeId node, vesk_types::SightingAnchor anchor, std::int64_t at_ms) {
    vesk_types::Sighting sighting{vesk_types::SightingTarget::node(node), anchor, at_ms, vesk_types::SourceKind::ocr,
                                  "seed-1", 0.9,
                                  vesk_types::DedupKey::from_stored("seed-" + std::to_string(++keys_))};
    auto id = store_.record_sighting(sighting);
    EXPECT_TRUE(id && *id);
  }

  vesk_store::Store& store_;
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
  int keys_ = 0;
};

// The one number a counting query gives; -1 when it fails.
inline std::int64_t count_rows(vesk_store::Store& store, std::string_view query) {
  auto n = vesk_store::testing::connection_of(store).one<std::int64_t>(query);
  EXPECT_TRUE(n && *n) << query;
  return n && *n ? **n : -1;
}

// Whether the rules refuse a capture of this application.
inline bool blocks_app(const vesk_store::blocklist::Blocklist& rules, std::string_view bundle_id) {
  return rules.decide(vesk_store::blocklist::Subject{.bundle_id = bundle_id}) != 255;
}

// What the loop steps saw of the writes' follow-ups.
struct FollowUps {
  std::atomic<int> builds{0};
  std::atomic<int> reconciliations{0};
  // Every build so far was given the rules that were installed as the current snapshot.
  std::atomic<bool> built_under_installed_rules{true};
  // Whether the rules of the latest build refused this application (set before the writes run).
  std::string watched_app;
  std::atomic<bool> latest_build_blocked_watched{false};
  // When set, every receipt reconciliation fails.
  std::atomic<bool> fail_reconciliation{false};
};

// The daemon's own steps, counting context builds and receipt reconciliations.
class FollowUpSteps : public LoopSteps {
 public:
  explicit FollowUpSteps(std::shared_ptr<FollowUps> seen) : seen_(std::move(seen)) {}

  std::optional<vesk_graph::inject::Injection> build_injection(Daemon& daemon,
                                                               const vesk_store::blocklist::Blocklist& rules,
                                                               const vesk_graph::RankingCache& ranking,
                                                               std::int64_t now_ms) override {
    auto installed = rules_within(*daemon.shared);
    if (!installed || installed->get() != &rules) seen_->built_under_installed_rules = false;
    seen_->latest_build_blocked_watched = blocks_app(rules, seen_->watched_app);
    ++seen_->builds;
    return LoopSteps::build_injection(daemon, rules, ranking, now_ms);
  }

  Result<std::size_t> reconcile_receipts(Daemon& daemon, vesk_engine_store::EngineStore& engine) override {
    ++seen_->reconciliations;
    if (seen_->fail_reconciliation) return std::unexpected(Error("the delivery database is gone"));
    return LoopSteps::reconcile_receipts(daemon, engine);
  }

 private:
  std::shared_ptr<FollowUps> seen_;
};

}  // namespace vesk_daemon::testing
