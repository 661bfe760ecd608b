// The parts of a page read again: boxes around new pixels, widened over their run of text within
// their window, stacked with margins of their own background, and boxes read there put back.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../src/ocr/line_moves.h"
#include "../src/ocr/line_regions.h"
#include "../src/ocr/read_regions.h"

namespace vesk_capture::ocr::imp {
namespace {

using stream::imp::CgImage;

constexpr std::uint32_t kWidth = 200;
constexpr std::uint32_t kHeight = 100;

// A white page with black rectangles (left, top, right, bottom) painted on it.
CgImage page(const std::vector<PixelBox>& dark, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  CgImage image{width, height, std::size_t{width} * 4, std::vector<std::uint8_t>(std::size_t{width} * 4 * height, 255)};
  for (const PixelBox& box : dark)
    for (std::uint32_t y = box.top; y < box.bottom; ++y)
      for (std::uint32_t x = box.left; x < box.right; ++x)
        for (int c = 0; c < 3; ++c) image.bgra[y * image.bytes_per_row + 4 * x + c] = 0;
  return image;
}

// "Words" of a text line: glyph-sized blocks 4 wide with 2 blank columns between them, in [left,
// right) on rows [top, bottom).
std::vector<PixelBox> words(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom) {
  std::vector<PixelBox> out;
  for (std::uint32_t x = left; x + 4 <= right; x += 6) out.push_back({x, top, x + 4, bottom});
  return out;
}

std::vector<PixelBox> plus(std::vector<PixelBox> a, const std::vector<PixelBox>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void expect_box(const PixelBox& got, const PixelBox& want) {
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
}

const TextScale kScale{.line_height = 10};  // runs join across fewer than 30 blank columns

TEST(OcrReadRegions, NewPixelsGroupedIntoBoxes) {
  const GreyImage before = grey_of(page(words(10, 60, 20, 30)));
  struct Case {
    const char* name;
    std::vector<PixelBox> now;
    std::vector<Shift> moves;
    std::size_t boxes;
  };
  const std::vector<Case> cases = {
      {"nothing new", words(10, 60, 20, 30), {}, 0},
      {"the line moved whole", words(10, 60, 40, 50), {{0, 20}}, 0},
      {"the line moved and another came", plus(words(10, 60, 40, 50), words(10, 60, 70, 80)), {{0, 20}}, 1},
      {"two new runs far apart", plus(words(10, 60, 20, 30), plus(words(10, 40, 70, 80), words(150, 190, 70, 80))), {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(new_pixel_boxes(before, grey_of(page(c.now)), c.moves, kScale).size(), c.boxes);
  }
  // A character typed after a word: its box holds the new glyph alone, with the cell grid's slack.
  const auto typed = new_pixel_boxes(before, grey_of(page(plus(words(10, 60, 20, 30), {{64, 20, 68, 30}}))), {}, kScale);
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_LE(typed[0].left, 64u);
  EXPECT_GE(typed[0].right, 68u);
  EXPECT_GT(typed[0].left, 50u);
}

TEST(OcrReadRegions, WidenedOverTheRunOfTextWithinItsWindow) {
  struct Case {
    const char* name;
    std::vector<PixelBox> dark;
    PixelBox box;
    PixelBox widened;
  };
  const std::vector<Case> cases = {
      {"a typed character reads with its command", words(10, 70, 20, 30), {64, 20, 68, 30}, {10, 20, 68, 30}},
      {"a gap wider than the run gap ends the run", plus(words(10, 40, 20, 30), words(100, 130, 20, 30)),
       {100, 20, 104, 30}, {100, 20, 128, 30}},
      {"a window's edge ends the run though text stands close beyond it",
       plus(plus(words(10, 70, 20, 30), words(76, 130, 20, 30)), {{70, 0, 72, 100}}), {58, 20, 62, 30},
       {10, 20, 68, 30}},
      {"the glyphs a box cuts through are read whole, not the line below",
       plus(words(10, 70, 20, 30), words(10, 70, 32, 42)), {40, 24, 44, 28}, {10, 20, 68, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_box(widened_over_text(grey_of(page(c.dark)), c.box, kScale), c.widened);
  }
}

TEST(OcrReadRegions, RegionsSplitAtWindowEdgesAndMergedWhereTheyOverlap) {
  // Two windows side by side, a frame between them, a line of text in each on the same row.
  const GreyImage two = grey_of(page(plus(plus(words(10, 90, 20, 30), words(110, 190, 20, 30)), {{95, 0, 105, 100}})));
  const auto parts = read_regions(two, {{0, 20, 200, 30}}, kScale);
  ASSERT_EQ(parts.size(), 2u);
  expect_box(parts[0], {10, 20, 86, 30});
  expect_box(parts[1], {110, 20, 186, 30});
  // Two windows one above the other, a frame between them: a box across both is split there.
  const GreyImage stacked = grey_of(page(plus(plus(words(10, 90, 20, 30), words(10, 90, 40, 50)), {{0, 33, 200, 37}})));
  const auto halves = read_regions(stacked, {{10, 20, 14, 50}}, kScale);
  ASSERT_EQ(halves.size(), 2u);
  expect_box(halves[0], {10, 20, 86, 30});
  expect_box(halves[1], {10, 40, 86, 50});
  // Two boxes on one run are one region.
  const auto one = read_regions(grey_of(page(words(10, 90, 20, 30))), {{10, 20, 14, 30}, {80, 20, 84, 30}}, kScale);
  ASSERT_EQ(one.size(), 1u);
  expect_box(one[0], {10, 20, 86, 30});
}

// A run of text taller than a block (eight lines) is read as blocks, cut at rows no text
// crosses; where no such row is, it stays whole.
TEST(OcrReadRegions, TallRunsReadAsBlocksCutBetweenLines) {
  // Twenty lines of 10 rows, 3 blank rows between them (rows 5 to 262).
  std::vector<PixelBox> ink;
  for (std::uint32_t i = 0; i < 20; ++i) ink = plus(ink, words(10, 90, 5 + 13 * i, 15 + 13 * i));
  const GreyImage lines = grey_of(page(ink, kWidth, 300));
  const auto blocks = read_regions(lines, {{10, 5, 14, 265}}, kScale);
  ASSERT_GE(blocks.size(), 3u);
  std::uint32_t covered = 5;
  for (const PixelBox& b : blocks) {
    EXPECT_LE(b.bottom - b.top, 8 * kScale.line_height);
    EXPECT_EQ(b.top, covered);  // one under another, nothing left out
    if (b.top != 5) {
      EXPECT_GE((b.top - 5) % 13, 10u) << "cut through a line at " << b.top;
    }
    covered = b.bottom;
  }
  EXPECT_EQ(covered, 262u);  // the last line's last row
  EXPECT_TRUE(blocks_only(blocks, kScale));
  // A solid run of ink has no row to cut at: one region, read with the page's layout.
  const GreyImage solid = grey_of(page({{10, 5, 90, 265}}, kWidth, 300));
  const auto whole = read_regions(solid, {{10, 5, 14, 265}}, kScale);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_FALSE(blocks_only(whole, kScale));
}

TEST(OcrReadRegions, StackedWithMarginsAndBoxesPutBack) {
  // A dark window with a light line on it, and a light one with a dark line.
  CgImage image = page({{100, 0, 200, 100}});
  for (std::uint32_t x = 120; x < 160; ++x)
    for (int c = 0; c < 3; ++c) image.bgra[65 * image.bytes_per_row + 4 * x + c] = 255;
  for (std::uint32_t x = 20; x < 60; ++x)
    for (int c = 0; c < 3; ++c) image.bgra[15 * image.bytes_per_row + 4 * x + c] = 0;
  const std::vector<PixelBox> regions = {{20, 10, 60, 20}, {120, 60, 160, 70}};
  CgImage stack{1, 1, 4, std::vector<std::uint8_t>(4, 7)};  // what was there is replaced
  stack_regions(image, regions, 3, stack);
  ASSERT_EQ(stack.width, 46u);
  ASSERT_EQ(stack.height, 32u);
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return stack.bgra[y * stack.bytes_per_row + 4 * x]; };
  // Each region sits in its own background: the page around it is left out.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(3, 8), 0);    // the dark line of the light region
  EXPECT_EQ(at(45, 8), 255);
  EXPECT_EQ(at(0, 16), 0);   // the dark region's margin
  EXPECT_EQ(at(3, 24), 255);  // its light line
  EXPECT_EQ(at(45, 24), 0);

  struct Case {
    const char* name;
    double left, top, width, height;  // on the stack, in pixels
    PixelBox on_page;
  };
  const std::vector<Case> cases = {
      {"in the first region", 3, 8, 40, 1, {20, 15, 60, 16}},
      {"in the second region", 3, 24, 40, 1, {120, 65, 160, 66}},
      {"across the seam, by its middle in the second", 3, 14, 10, 6, {120, 55, 130, 61}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Observation read{.text = "a", .confidence = 0.9, .x = c.left / 46, .y = c.top / 32, .w = c.width / 46, .h = c.height / 32};
    const Observation placed = placed_back(read, regions, 3, kWidth, kHeight);
    expect_box(box_of(placed, kWidth, kHeight, 0), c.on_page);
    EXPECT_EQ(placed.text, read.text);
  }
}

TEST(OcrReadRegions, FullRowsAroundBoxes) {
  struct Case {
    const char* name;
    std::vector<PixelBox> boxes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one box, grown by the margin", {{30, 50, 40, 51}}, {{45, 56}}},
      {"boxes far apart stay apart", {{0, 20, 5, 22}, {9, 80, 12, 81}}, {{15, 27}, {75, 86}}},
      {"boxes whose margins touch are one", {{0, 20, 5, 21}, {0, 30, 5, 31}}, {{15, 36}}},
      {"the margin ends at the page's edges", {{0, 1, 5, 2}, {0, 98, 5, 99}}, {{0, 7}, {93, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const PixelBox& r : rows_around(c.boxes, kWidth, kHeight, 5)) {
      EXPECT_EQ(r.left, 0u);
      EXPECT_EQ(r.right, kWidth);
      got.emplace_back(r.top, r.bottom);
    }
    EXPECT_EQ(got, c.rows);
  }
}

}  // namespace
}  // namespace vesk_capture::ocr::imp
