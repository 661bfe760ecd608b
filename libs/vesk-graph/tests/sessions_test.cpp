// Work sessions: the cutting rules over a table of frame sequences, and the window and order in
// which the frames are read from the store.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph_fixture.h"
#include "vesk_graph/session.h"

namespace vesk_graph::testing {
namespace {

using session::Session;
using vesk_store::archive::FrameTrigger;

// Frames written as one character each: 'x' a frame with a trigger of its own, 'f' a
// periodic-floor frame; '|' starts a new capture segment. Frame n (from 1) is captured at n s.
std::vector<FrameTrigger> frames_of(std::string_view text) {
  std::vector<FrameTrigger> out;
  std::int64_t segment = 1;
  for (const char c : text) {
    if (c == '|') {
      ++segment;
      continue;
    }
    const auto n = static_cast<std::int64_t>(out.size()) + 1;
    out.push_back({FrameId{n}, n * 1000, c == 'f' ? "periodic_floor" : "app_switch", segment});
  }
  return out;
}

std::vector<std::vector<std::int64_t>> ids_of(const std::vector<Session>& sessions) {
  std::vector<std::vector<std::int64_t>> out;
  for (const auto& s : sessions) {
    auto& ids = out.emplace_back();
    for (const FrameId f : s.frame_ids) ids.push_back(f.value);
  }
  return out;
}

struct CutCase {
  const char* name;
  const char* frames;
  std::uint64_t max_floor_run;
  std::vector<std::vector<std::int64_t>> sessions;
};

class CutTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTable, CutsAsTheRulesSay) {
  const auto& c = GetParam();
  const auto frames = frames_of(c.frames);
  const auto sessions = session::cut(frames, c.max_floor_run);
  EXPECT_EQ(ids_of(sessions), c.sessions);
  // Every session starts and ends at its first and last frame, which are never floor frames.
  for (const auto& s : sessions) {
    EXPECT_EQ(s.started_at_ms, s.frame_ids.front().value * 1000);
    EXPECT_EQ(s.ended_at_ms, s.frame_ids.back().value * 1000);
    EXPECT_NE(frames[s.frame_ids.front().value - 1].trigger_kind, session::kFloorTrigger);
    EXPECT_NE(frames[s.frame_ids.back().value - 1].trigger_kind, session::kFloorTrigger);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, CutTable,
    ::testing::Values(CutCase{"NoFrames", "", 5, {}}, CutCase{"OnlyFloorFrames", "fff", 5, {}},
                      CutCase{"OneFrame", "x", 5, {{1}}},
                      CutCase{"FiveFloorFramesStayInside", "xfffffx", 5, {{1, 2, 3, 4, 5, 6, 7}}},
                      CutCase{"SixFloorFramesSplitAndBelongToNone", "xffffffx", 5, {{1}, {8}}},
                      CutCase{"TrailingFloorFramesAreCutOff", "xxfff", 5, {{1, 2}}},
                      CutCase{"LeadingFloorFramesOpenNothing", "ffx", 5, {{3}}},
                      CutCase{"ASegmentChangeEndsASession", "xx|xx", 5, {{1, 2}, {3, 4}}},
                      CutCase{"FloorFramesAfterASegmentChangeOpenNothing", "x|ffx", 1, {{1}, {4}}},
                      CutCase{"ZeroRunEndsAtEveryFloorFrame", "xfxfx", 0, {{1}, {3}, {5}}},
                      CutCase{"FloorFramesBeforeASegmentChangeAreCutOff", "xffxff|fx", 2, {{1, 2, 3, 4}, {8}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sessions, EndedAtIsTheLastFrameWithATriggerOfItsOwn) {
  const auto sessions = session::cut(frames_of("xfxff"), 5);
  ASSERT_EQ(sessions.size(), 1U);
  EXPECT_EQ(sessions[0].started_at_ms, 1000);
  EXPECT_EQ(sessions[0].ended_at_ms, 3000);
}

class SegmentFromStore : public GraphStore {
 protected:
  void SetUp() override {
    GraphStore::SetUp();
    const auto display = ok(store().upsert_display({.display_uuid = "display-2", .width_px = 10, .height_px = 10}, 0));
    display_ = display;
    segment_ = ok(store().open_segment(display, 0, "seg-2"));
  }
  FrameId shot(std::int64_t at_ms, vesk_types::TriggerKind trigger) {
    vesk_store::archive::NewFrame f;
    f.segment_id = segment_;
    f.display_id = display_;
    f.captured_at_ms = at_ms;
    f.trigger_kind = trigger;
    f.src_width_px = 10;
    f.src_height_px = 10;
    return ok(store().insert_frame(f), "insert_frame");
  }
  std::int64_t display_ = 0;
  std::int64_t segment_ = 0;
};

TEST_F(SegmentFromStore, ReadsTheWindowInCaptureOrderWithEqualTimesByIdAndNoTimeGapRule) {
  using vesk_types::TriggerKind;
  const FrameId before = shot(kNow - 10 * kDay, TriggerKind::app_switch);
  // Inserted out of order: the later frame first, then two at one time.
  const FrameId late = shot(kNow, TriggerKind::manual);
  const FrameId early_a = shot(kNow - 3'600'000, TriggerKind::ax_change);
  const FrameId early_b = shot(kNow - 3'600'000, TriggerKind::input_pause);
  const auto sessions = ok(session::segment(store(), kNow - kDay, 5));
  ASSERT_EQ(sessions.size(), 1U);
  // An hour apart with nothing between: still one session.
  EXPECT_EQ(sessions[0].frame_ids, (std::vector<FrameId>{early_a, early_b, late}));
  EXPECT_EQ(sessions[0].started_at_ms, kNow - 3'600'000);
  EXPECT_EQ(sessions[0].ended_at_ms, kNow);
  EXPECT_NE(sessions[0].frame_ids.front(), before);

  EXPECT_TRUE(ok(session::segment(store(), kNow + 1, 5)).empty());
}

}  // namespace
}  // namespace vesk_graph::testing
