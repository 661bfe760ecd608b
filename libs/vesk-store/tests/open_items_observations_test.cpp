// The audit trail of lifecycle readings.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "open_items_fixture.h"
#include "vesk_store/open_items/lifecycle.h"

namespace vesk_store::items_testing {
namespace {

using knowledge::LifecycleObservation;

// These helpers wrap record_lifecycle_observation, which answers true only when it added a row,
// and lifecycle_observations, which reads rows newest first up to a limit.
class LifecycleObservations : public ItemsStore {
 protected:
  // Defaults are frame 1, time 1000, confidence 0.8, no matched node and type "task". The store
  // call itself takes the type before the state.
  static bool observe(std::string_view label, std::string_view state, std::string_view outcome,
                      FrameId frame = FrameId{1}, std::int64_t at = 1000, double confidence = 0.8,
                      std::optional<NodeId> matched = std::nullopt, std::string_view type = "task") {
    auto r = store().record_lifecycle_observation(label, type, state, outcome, confidence, matched, frame, at);
    EXPECT_TRUE(r) << message_of(r);
    return r && *r;
  }
  static std::vector<LifecycleObservation> recent(std::int64_t limit) {
    auto r = store().lifecycle_observations(limit);
    EXPECT_TRUE(r) << message_of(r);
    return r ? *r : std::vector<LifecycleObservation>{};
  }
};

TEST_F(LifecycleObservations, RecordsOneRowAndReadsItBack) {
  const auto task = node("task", "ship it");
  // The label is trimmed of spaces and tabs but keeps its case. The row reads back with the
  // matched node, confidence, frame and time as given.
  EXPECT_TRUE(observe("  Ship It \t", "resolved", "exact_changed", FrameId{2}, 1234, 0.75, task));
  const std::vector<LifecycleObservation> expected = {
      {"Ship It", "task", "resolved", "exact_changed", task, 0.75, FrameId{2}, 1234}};
  EXPECT_EQ(recent(10), expected);
}

TEST_F(LifecycleObservations, UnknownStatesAndOutcomesWriteNothing) {
  struct Case {
    const char* state;
    const char* outcome;
  };
  // Each pair fails on the state or the outcome: "open", a capitalised state, an outcome outside
  // the four known ones, and empty strings. Each answers false without an error.
  const Case cases[] = {{"open", "exact_changed"},     {"Resolved", "exact_changed"}, {"resolved", "changed"},
                        {"reopened", "Refused_Kind"}, {"", ""}};
  for (const auto& c : cases) {
    auto r = store().record_lifecycle_observation("x", "task", c.state, c.outcome, 0.5, std::nullopt, FrameId{1}, 1);
    ASSERT_TRUE(r) << c.state << "/" << c.outcome << ": " << message_of(r);
    EXPECT_FALSE(*r) << c.state << "/" << c.outcome;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM lifecycle_observations"), 0);
  // Every known pair is accepted; the node type is not checked.
  int i = 0;
  // Labels x1 to x8 differ, so no pair is refused as a duplicate. The type "whatever" shows the
  // node type is not checked.
  for (std::string_view state : {"resolved", "reopened"}) {
    for (std::string_view outcome : {"exact_changed", "exact_unchanged", "refused_unknown", "refused_kind"}) {
      EXPECT_TRUE(observe("x" + std::to_string(++i), state, outcome, FrameId{1}, 1, 0.5, std::nullopt, "whatever"));
    }
  }
}

// A row is unique on frame, trimmed label, type and state; the outcome is not part of that key. A
// duplicate answers false and keeps the first row's outcome.
TEST_F(LifecycleObservations, OneRowPerFrameLabelTypeAndState) {
  EXPECT_TRUE(observe("ship it", "resolved", "refused_unknown"));
  EXPECT_FALSE(observe("ship it", "resolved", "exact_changed"));  // a different outcome is no new row
  EXPECT_FALSE(observe(" ship it ", "resolved", "refused_unknown"));  // the same label once trimmed
  EXPECT_TRUE(observe("Ship it", "resolved", "refused_unknown"));     // case is kept, so another label
  EXPECT_TRUE(observe("ship it", "reopened", "refused_unknown"));
  EXPECT_TRUE(observe("ship it", "resolved", "refused_unknown", FrameId{2}));
  EXPECT_TRUE(observe("ship it", "resolved", "refused_kind", FrameId{1}, 1000, 0.8, std::nullopt, "decision"));
  // The five rows are the first one, "Ship it", the reopened one, the one on frame 2, and the
  // decision.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM lifecycle_observations"), 5);
  EXPECT_EQ(text("SELECT outcome FROM lifecycle_observations ORDER BY id LIMIT 1"), "refused_unknown");
}

// 1.7 is stored as 1.0 and -0.2 as 0.0.
TEST_F(LifecycleObservations, ConfidenceIsClampedToTheUnitRange) {
  EXPECT_TRUE(observe("high", "resolved", "refused_unknown", FrameId{1}, 1, 1.7));
  EXPECT_TRUE(observe("low", "resolved", "refused_unknown", FrameId{1}, 2, -0.2));
  // A negative limit reads every row. Newest first puts "low", at time 2, before "high", at time
  // 1.
  const auto rows = recent(-1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].confidence, 0.0);
  EXPECT_EQ(rows[1].confidence, 1.0);
}

// b at 3000 comes first, then a and c at 2000 with the later-inserted c first, then d at 1000,
// giving "bcad". A limit of 2 keeps "bc", 0 keeps nothing, and a negative limit keeps everything.
TEST_F(LifecycleObservations, NewestFirstByTimeThenIdWithinTheLimit) {
  observe("a", "resolved", "refused_unknown", FrameId{1}, 2000);
  observe("b", "resolved", "refused_unknown", FrameId{1}, 3000);
  observe("c", "resolved", "refused_unknown", FrameId{1}, 2000);
  observe("d", "resolved", "refused_unknown", FrameId{1}, 1000);

  auto labels = [](const std::vector<LifecycleObservation>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.label;
    return out;
  };
  EXPECT_EQ(labels(recent(10)), "bcad");
  EXPECT_EQ(labels(recent(2)), "bc");
  EXPECT_EQ(labels(recent(0)), "");
  EXPECT_EQ(labels(recent(-1)), "bcad");
}

TEST_F(LifecycleObservations, ForgottenMatchAndFrameAreHandled) {
  const auto task = node("task", "ship it");
  observe("ship it", "resolved", "exact_changed", FrameId{1}, 1000, 0.9, task);
  observe("other", "resolved", "refused_unknown", FrameId{2}, 2000);
  // The matched node goes to NULL with its node; the row goes with its frame.
  exec(fmt::format("DELETE FROM nodes WHERE id = {}", task.value));
  exec("DELETE FROM frames WHERE id = 2");
  // Only the frame-1 row remains, and its matched node is now empty.
  const auto rows = recent(10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "ship it");
  EXPECT_EQ(rows[0].matched_node_id, std::nullopt);
  EXPECT_EQ(rows[0].source_frame_id, FrameId{1});
}

}  // namespace
}  // namespace vesk_store::items_testing
