// Rows for the asking and interjection tests, written through the main database's own writers on
// the loop thread: frames with their window and recognised lines, nodes and their sightings,
// reopened semantic states, stored claim corrections and the settings that open the answer gate.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seed_basics.h"
#include "vesk_store/archive/display_info.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/feedback/claim_feedback.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/semantic/authority.h"
#include "vesk_store/semantic/candidate.h"
#include "vesk_store/semantic/epistemic_status.h"
#include "vesk_store/semantic/state_class.h"
#include "vesk_store/semantic/transition_kind.h"
#include "vesk_store/store.h"
#include "vesk_types/types.h"

namespace vesk_daemon::testing {

// A signed token: the answerer sends it without registering first.
inline const std::string kServiceToken = "v1." + std::string(16, 'b') + "." + std::string(43, 'c');

// Writes through the daemon's writer store; use it only on the loop thread.
class MemorySeed {
 public:
  explicit MemorySeed(vesk_store::Store& store) : store_(store) {}

  // Onboarding finished and the service credential stored: the gate lets questions out.
  void open_answer_gate() {
    seeded(store_.config_set("onboarding.completed_at_ms", "1", 0), "onboarding");
    seeded(store_.set_provider_credential("vesk.service.access", kServiceToken, 0), "credential");
  }

  vesk_types::FrameId frame(std::int64_t at_ms, const Window& w, std::initializer_list<std::string_view> texts = {}) {
    if (segment_ == 0) {
      display_ = seeded(store_.upsert_display({.display_uuid = "display-1", .width_px = 10, .height_px = 10}, 0),
                        "display");
      segment_ = seeded(store_.open_segment(display_, 0, "seg-1"), "segment");
    }
    vesk_store::archive::NewFrame f;
    f.segment_id = segment_;
    f.display_id = display_;
    f.captured_at_ms = at_ms;
    f.app_bundle_id = w.bundle_id;
    f.app_name = w.app_name;
    f.window_title = w.title;
    f.document_url = w.url;
    f.src_width_px = 10;
    f.src_height_px = 10;
    const auto id = seeded(store_.insert_frame(f), "insert_frame");
    std::vector<vesk_store::archive::NewTextLine> rows;
    double y = 0;
    for (auto text : texts) rows.push_back({.text = std::string(text), .y = y += 0.1, .w = 1.0, .h = 0.1});
    if (!rows.empty()) seeded(store_.insert_frame_text(id, rows, "test", 0), "insert_frame_text");
    return id;
  }

  vesk_types::NodeId node(std::string_view type, std::string_view label) {
    vesk_store::knowledge::NewNode n;
    n.node_type = std::string(type);
    n.label = std::string(label);
    return seeded(store_.upsert_node(n, 0), "upsert_node");
  }

  vesk_types::SightingId sight(vesk_types::NodeId node, vesk_types::FrameId frame, std::int64_t at_ms) {
    const vesk_types::Sighting s{vesk_types::SightingTarget::node(node), vesk_types::SightingAnchor::frame(frame),
                                 at_ms,
                                 vesk_types::SourceKind::ocr,
                                 "test-1",
                                 1.0,
                                 vesk_types::DedupKey::from_stored("k" + std::to_string(++keys_))};
    const auto id = seeded(store_.record_sighting(s), "record_sighting");
    EXPECT_TRUE(id.has_value()) << "sighting refused as a duplicate";
    return id.value_or(vesk_types::SightingId{});
  }

  // A key's first version, then one transition of `kind` at `at_ms`; gives the transition's id.
  std::int64_t transition(std::string_view key, vesk_store::semantic_state::StateClass cls,
                          vesk_store::semantic_state::TransitionKind kind, std::optional<vesk_types::NodeId> subject,
                          std::vector<vesk_types::SightingId> support, std::int64_t at_ms) {
    using vesk_store::semantic_state::TransitionKind;
    vesk_store::semantic_state::SemanticCandidate c;
    c.subject_node_id = subject;
    c.stable_key = key;
    c.predicate = "status";
    c.value = "open";
    c.compiler_version = "test-1";
    c.valid_from_ms = at_ms - 1000;
    c.state_class = cls;
    c.support = std::move(support);
    seeded(store_.record_semantic_transition(c, TransitionKind::created, at_ms - 1000), "created");
    c.value = "done";
    c.valid_from_ms = at_ms;
    return seeded(store_.record_semantic_transition(c, kind, at_ms), "transition").transition_id;
  }

  // A reopened state about a node seen on a frame of `w` at `at_ms`.
  struct Reopened {
    vesk_types::NodeId node;
    std::int64_t transition = 0;
  };
  Reopened reopened(std::string_view label, vesk_store::semantic_state::StateClass cls, std::int64_t at_ms,
                    const Window& w = kEditor) {
    const auto n = node("issue", label);
    const auto f = frame(at_ms, w);
    const auto s = sight(n, f, at_ms);
    return {n, transition(std::string("key:") + std::string(label), cls,
                          vesk_store::semantic_state::TransitionKind::reopened, n, {s}, at_ms)};
  }

  void correction(std::string_view claim, std::string_view judgement, std::vector<vesk_types::FrameId> frames,
                  std::int64_t at_ms) {
    seeded(store_.record_claim_feedback(claim, std::string("fp:") + std::string(claim), judgement, frames, at_ms),
           "record_claim_feedback");
  }

 private:
  vesk_store::Store& store_;
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
  int keys_ = 0;
};

}  // namespace vesk_daemon::testing
