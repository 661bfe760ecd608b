#pragma once
// The claim-feedback, profile and delivery-outcome tests' ground: the shared store, given ten
// frames on one display before every test, and rows of other families keyed by their ids.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "store_test_env.h"
#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_answer/redact.h"

namespace vesk_store::feedback_testing {

using testing::kNow;
using vesk_types::FrameId;
using vesk_types::NodeId;

// The redaction and fingerprint the daemon passes in.
inline std::string real_redact(std::string_view text) { return vesk_answer::redact::redact(text).text; }
inline std::string real_fingerprint(std::string_view text) { return vesk_answer::hosted::claim_fingerprint(text); }

class FeedbackFixture : public testing::SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    display_with_segment();
    add_frames(1, 10);
  }

  // Frames first..last (ids and capture times), without pixels.
  static void add_frames(std::int64_t first, std::int64_t last) {
    for (std::int64_t i = first; i <= last; ++i) frame(i * 100, i, 20, 20);
  }

  static void add_node(std::int64_t id, std::optional<std::int64_t> retired_into = std::nullopt) {
    node("topic", fmt::format("node {}", id), std::nullopt, id);
    if (retired_into) retire(NodeId{id}, NodeId{*retired_into}, 1);
  }

  static void add_edge(std::int64_t id, std::int64_t src, std::int64_t dst) {
    insert_edge(NodeId{src}, NodeId{dst}, "uses", id);
  }

  static void sight_node(std::int64_t node, std::int64_t frame) {
    sighting(
        {.node = NodeId{node}, .frame = FrameId{frame}, .extractor = "x", .key = fmt::format("n{}f{}", node, frame)});
  }

  static void sight_edge(std::int64_t edge, std::int64_t frame) {
    sighting({.edge = edge, .frame = FrameId{frame}, .extractor = "x", .key = fmt::format("e{}f{}", edge, frame)});
  }

  // The recognised line `text_id` (created on first use) shown on the frame.
  static void show_line(std::int64_t frame, std::int64_t text_id) { text_line(FrameId{frame}, text_id); }

  static std::vector<FrameId> frames(std::initializer_list<std::int64_t> ids) {
    std::vector<FrameId> out;
    for (auto id : ids) out.push_back(FrameId{id});
    return out;
  }
};

}  // namespace vesk_store::feedback_testing
