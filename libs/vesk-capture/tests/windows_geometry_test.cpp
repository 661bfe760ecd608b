// Which windows lie on a display and which one is the topmost that counts.

#include <gtest/gtest.h>

#include <vector>

#include "vesk_capture/windows.h"

namespace vesk_capture::windows {
namespace {

using displays::Rect;

// Two side-by-side 1000 by 1000 displays that meet at x = 1000. Rect is x, y, width, height, so
// kRight starts exactly where kLeft ends, which lets the tests check windows that only touch an
// edge.
constexpr Rect kLeft{0, 0, 1000, 1000};
constexpr Rect kRight{1000, 0, 1000, 1000};

// Sets only the fields these window functions read. Alpha defaults to opaque and layer to 0, a
// layer topmost_on accepts in these tests.
WindowInfo window(std::uint32_t number, Rect bounds, std::size_t order, double alpha = 1.0, std::int32_t layer = 0) {
  WindowInfo w;
  w.number = number;
  w.bounds = bounds;
  w.order = order;
  w.alpha = alpha;
  w.layer = layer;
  return w;
}

// Maps each result to its window number so that order and membership compare as plain vectors.
std::vector<std::uint32_t> numbers(const std::vector<const WindowInfo*>& ws) {
  std::vector<std::uint32_t> out;
  for (const auto* w : ws) out.push_back(w->number);
  return out;
}

// A window counts only with alpha above 0.01 and an overlap of positive area. Window 3 spans x 900
// to 1100 and so lies on both displays. Window 4 starts at x = 1000 and lies only on kRight.
// Window 5 ends at the origin corner and lies on neither.
TEST(WindowsOn, VisibilityByAlphaAndOverlap) {
  const std::vector<WindowInfo> ws = {
      window(1, {10, 10, 100, 100}, 0, 0.01),    // alpha exactly 0.01: not visible
      window(2, {10, 10, 100, 100}, 1, 0.011),   // just above
      window(3, {900, 0, 200, 100}, 2),          // across both displays
      window(4, {1000, 0, 10, 10}, 3),           // touches the left display's edge only
      window(5, {-50, -50, 50, 50}, 4),          // touches a corner only
  };
  EXPECT_EQ(numbers(windows_on(kLeft, ws)), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(numbers(windows_on(kRight, ws)), (std::vector<std::uint32_t>{3, 4}));
}

// Results follow the order field, lowest first, not the position in the input: orders 5, 2, 9 give
// windows 8, 7, 9.
TEST(WindowsOn, FrontToBackByOrder) {
  const std::vector<WindowInfo> ws = {window(7, {0, 0, 10, 10}, 5), window(8, {0, 0, 10, 10}, 2),
                                      window(9, {0, 0, 10, 10}, 9)};
  EXPECT_EQ(numbers(windows_on(kLeft, ws)), (std::vector<std::uint32_t>{8, 7, 9}));
}

// The display's area is 1,000,000. Window 2 covers 10,000 (1%) and is skipped; window 4 covers
// 20,000 (2%) and qualifies. The dock-layer window and the excluded one are passed over, and
// window 4 beats window 5 by its lower order.
TEST(TopmostOn, SkipsOtherLayersExcludedAndSmallWindows) {
  const std::vector<WindowInfo> ws = {
      window(1, {0, 0, 1000, 30}, 0, 1.0, kLayerDock),  // a panel
      window(2, {0, 0, 100, 100}, 1),                   // 1% of the display: visible, never topmost
      window(3, {0, 0, 500, 500}, 2),                   // excluded below
      window(4, {0, 0, 200, 100}, 3),                   // exactly 2%
      window(5, {0, 0, 1000, 1000}, 4),
  };
  const auto excluded = [](const WindowInfo& w) { return w.number == 3; };
  const WindowInfo* top = topmost_on(kLeft, ws, excluded);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->number, 4u);
  // windows_on applies none of topmost_on's filters, so all five windows still lie on the display.
  EXPECT_EQ(numbers(windows_on(kLeft, ws)).size(), 5u);

  const auto exclude_all = [](const WindowInfo&) { return true; };
  EXPECT_EQ(topmost_on(kLeft, ws, exclude_all), nullptr);
  // No window meets a display placed far off at 5000, 5000, so there is no topmost.
  EXPECT_EQ(topmost_on(Rect{5000, 5000, 10, 10}, ws, excluded), nullptr);
}

TEST(TopmostOn, ExcludedFrontWindowGivesTheOneBehind) {
  const std::vector<WindowInfo> ws = {window(1, {0, 0, 800, 800}, 0), window(2, {100, 100, 800, 800}, 1)};
  // An empty predicate excludes nothing, so window 1, with order 0, wins.
  EXPECT_EQ(topmost_on(kLeft, ws, {})->number, 1u);
  EXPECT_EQ(topmost_on(kLeft, ws, [](const WindowInfo& w) { return w.number == 1; })->number, 2u);
}

TEST(Overlap, AreaOfTheIntersection) {
  // The shared 5 by 5 corner gives 25. Sharing only the edge x = 10, or lying apart, both give 0.
  EXPECT_DOUBLE_EQ(overlap_area({0, 0, 10, 10}, {5, 5, 10, 10}), 25.0);
  EXPECT_DOUBLE_EQ(overlap_area({0, 0, 10, 10}, {10, 0, 10, 10}), 0.0);
  EXPECT_DOUBLE_EQ(overlap_area({0, 0, 10, 10}, {20, 20, 10, 10}), 0.0);
}

}  // namespace
}  // namespace vesk_capture::windows
