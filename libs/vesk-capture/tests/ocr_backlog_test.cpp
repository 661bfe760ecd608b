/*
 * Exercises a bounded priority backlog for OCR jobs, with priorities taken from trigger kinds.
 * push returns nothing when the item is queued; otherwise it hands back the loser: the newcomer
 * itself when it ranks below everything queued, or else the oldest queued item of the lowest
 * priority, which the newcomer displaces when it ranks equal or higher. pop takes from the front,
 * and the queue keeps arrival order rather than priority order, as entries' increasing seq numbers
 * show. Items go in and out by move, so move-only types fit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/ocr_backlog.h"

namespace vesk_capture::backlog {
namespace {

using vesk_types::TriggerKind;

// Pops until the backlog reports empty, giving the order in which pop hands items out.
template <class T>
std::vector<T> drain(Backlog<T>& backlog) {
  std::vector<T> out;
  while (auto item = backlog.pop()) out.push_back(std::move(*item));
  return out;
}

// App switches rank highest at 4; periodic and manual frames share the lowest, 0.
TEST(OcrBacklog, PrioritiesByTrigger) {
  EXPECT_EQ(ocr_priority(TriggerKind::app_switch), 4);
  EXPECT_EQ(ocr_priority(TriggerKind::input_pause), 3);
  EXPECT_EQ(ocr_priority(TriggerKind::ax_change), 2);
  EXPECT_EQ(ocr_priority(TriggerKind::stream_resume), 1);
  EXPECT_EQ(ocr_priority(TriggerKind::periodic_floor), 0);
  EXPECT_EQ(ocr_priority(TriggerKind::manual), 0);
}

// Here a single slot: pause (3) is queued, switch (4) outranks it and displaces it, floor (0)
// ranks below switch and comes straight back.
TEST(OcrBacklog, OneSlotKeepsTheMoreImportantFrame) {
  Backlog<std::string> backlog(kOcrBacklogLimit);
  EXPECT_EQ(backlog.push("pause-1", ocr_priority(TriggerKind::input_pause)), std::nullopt);
  // A switch of application displaces the queued pause job.
  EXPECT_EQ(backlog.push("switch", ocr_priority(TriggerKind::app_switch)), "pause-1");
  // A periodic frame is refused.
  EXPECT_EQ(backlog.push("floor", ocr_priority(TriggerKind::periodic_floor)), "floor");
  EXPECT_EQ(backlog.len(), 1U);
  EXPECT_EQ(backlog.pop(), "switch");
  // Equal priority: the newer displaces the older.
  EXPECT_EQ(backlog.push("pause-2", ocr_priority(TriggerKind::input_pause)), std::nullopt);
  EXPECT_EQ(backlog.push("pause-3", ocr_priority(TriggerKind::input_pause)), "pause-2");
  EXPECT_EQ(drain(backlog), std::vector<std::string>{"pause-3"});
}

// Seqs follow push order: a2 0, b1 1, c1 2, d1 3. d1 ties the lowest priority, 1, so the oldest 1,
// b1, goes and seqs 0, 2, 3 remain.
TEST(OcrBacklog, DisplacesTheOldestOfTheLowestAndKeepsArrivalOrder) {
  Backlog<std::string> backlog(3);
  EXPECT_EQ(backlog.push("a2", 2), std::nullopt);
  EXPECT_EQ(backlog.push("b1", 1), std::nullopt);
  EXPECT_EQ(backlog.push("c1", 1), std::nullopt);
  EXPECT_EQ(backlog.push("d1", 1), "b1");
  EXPECT_EQ(backlog.len(), 3U);
  std::vector<std::uint64_t> seqs;
  for (const auto& entry : backlog.entries()) seqs.push_back(entry.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{0, 2, 3}));
  // Lower than everything queued: refused, nothing moves.
  EXPECT_EQ(backlog.push("e0", 0), "e0");
  // Higher than the lowest: the oldest 1 goes, the 2 at the front stays.
  EXPECT_EQ(backlog.push("f3", 3), "c1");
  // Drain order is arrival order: f3 comes out last although it ranks highest.
  EXPECT_EQ(drain(backlog), (std::vector<std::string>{"a2", "d1", "f3"}));
}

// Queue 1(3), 2(0), 3(2), 4(0). Pushing 5(0) displaces 2, the oldest 0; 6(1) displaces 4; 7(1)
// displaces 5, the last 0. Front to back 1, 3, 6, 7 remain.
TEST(OcrBacklog, VictimInTheMiddleLeavesTheOthersInOrder) {
  Backlog<int> backlog(4);
  for (auto [item, priority] : {std::pair{1, 3}, {2, 0}, {3, 2}, {4, 0}}) {
    EXPECT_EQ(backlog.push(item, static_cast<std::uint8_t>(priority)), std::nullopt);
  }
  EXPECT_EQ(backlog.push(5, 0), 2);
  EXPECT_EQ(backlog.push(6, 1), 4);
  EXPECT_EQ(backlog.push(7, 1), 5);
  EXPECT_EQ(drain(backlog), (std::vector<int>{1, 3, 6, 7}));
}

// With no room every push comes back, even at the top uint8 priority 255, and pop finds nothing.
TEST(OcrBacklog, LimitZeroRefusesEverything) {
  Backlog<int> backlog(0);
  EXPECT_EQ(backlog.push(1, 255), 1);
  EXPECT_EQ(backlog.push(2, 0), 2);
  EXPECT_EQ(backlog.len(), 0U);
  EXPECT_EQ(backlog.pop(), std::nullopt);
}

TEST(OcrBacklog, PopOnEmptyGivesNothing) {
  Backlog<int> backlog(2);
  EXPECT_EQ(backlog.pop(), std::nullopt);
  backlog.push(1, 0);
  EXPECT_EQ(backlog.pop(), 1);
  EXPECT_EQ(backlog.pop(), std::nullopt);
}

// Priorities cycle 0, 2, 4, 1, 3 and every fourth turn pops; after each turn the length stays
// within 3 and seqs rise strictly from front to back.
TEST(OcrBacklog, BoundHoldsUnderAnyMix) {
  Backlog<int> backlog(3);
  std::size_t returned = 0;
  std::size_t popped = 0;
  for (int i = 0; i < 200; ++i) {
    if (backlog.push(i, static_cast<std::uint8_t>((i * 7) % 5))) ++returned;
    ASSERT_LE(backlog.len(), 3U);
    if (i % 4 == 0 && backlog.pop()) ++popped;
    std::uint64_t last = 0;
    bool first = true;
    for (const auto& entry : backlog.entries()) {
      if (!first) {
        EXPECT_GT(entry.seq, last);
      }
      last = entry.seq;
      first = false;
    }
  }
  // Every item is accounted for exactly once: popped, handed back, or still queued.
  EXPECT_EQ(popped + returned + backlog.len(), 200U);
}

// Pushing 2 at priority 2 displaces 1, and the displaced pointer is moved back out intact.
TEST(OcrBacklog, HoldsMoveOnlyItems) {
  Backlog<std::unique_ptr<int>> backlog(1);
  EXPECT_FALSE(backlog.push(std::make_unique<int>(1), 1).has_value());
  auto back = backlog.push(std::make_unique<int>(2), 2);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, 1);
  auto front = backlog.pop();
  ASSERT_TRUE(front && *front);
  EXPECT_EQ(**front, 2);
}

}  // namespace
}  // namespace vesk_capture::backlog
