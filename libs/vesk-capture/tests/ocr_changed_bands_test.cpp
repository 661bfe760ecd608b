// The rows read again after a change: bands around the changed rows and the lines that no longer
// stand, stacked, and boxes read on the stack put back on the page.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../src/ocr/changed_bands.h"
#include "../src/ocr/line_regions.h"

namespace vesk_capture::ocr::imp {
namespace {

using stream::imp::CgImage;

// A white image of `height` rows, 20 wide, with rows `dark` black.
CgImage rows(std::uint32_t height, const std::vector<std::uint32_t>& dark = {}) {
  CgImage image{20, height, 20 * 4, std::vector<std::uint8_t>(std::size_t{20} * 4 * height, 255)};
  for (const std::uint32_t y : dark)
    for (std::uint32_t x = 0; x < 20; ++x)
      for (int c = 0; c < 3; ++c) image.bgra[y * image.bytes_per_row + 4 * x + c] = 0;
  return image;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(const std::vector<Band>& bands) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const Band& b : bands) out.emplace_back(b.top, b.bottom);
  return out;
}

TEST(OcrChangedBands, BandsAroundChangedRowsAndStaleLines) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> changed_rows;
    std::vector<PixelBox> stale;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {}, {}, {}},
      {"one row, grown by the margin", {50}, {}, {{45, 56}}},
      {"runs far apart stay apart", {20, 21, 80}, {}, {{15, 27}, {75, 86}}},
      {"runs whose margins touch are one band", {20, 30}, {}, {{15, 36}}},
      {"the margin ends at the image's edges", {1, 98}, {}, {{0, 7}, {93, 100}}},
      {"a stale line's whole height is read", {52}, {{0, 48, 20, 60}}, {{43, 65}}},
      {"a stale line alone", {}, {{0, 70, 20, 72}}, {{65, 77}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage before = grey_of(rows(100));
    EXPECT_EQ(spans(changed_bands(before, grey_of(rows(100, c.changed_rows)), {}, c.stale, 5)), c.expected);
  }
}

TEST(OcrChangedBands, StackedRowsAndBoxesPutBack) {
  const CgImage page = rows(100, {12, 61});
  const std::vector<Band> bands = {{10, 20}, {60, 70}};
  CgImage stack{1, 1, 4, std::vector<std::uint8_t>(4, 7)};  // what was there is replaced
  stack_rows(page, bands, stack);
  ASSERT_EQ(stack.height, 20u);
  ASSERT_EQ(stack.width, page.width);
  for (std::uint32_t y = 0; y < stack.height; ++y)
    EXPECT_EQ(stack.bgra[y * stack.bytes_per_row], (y == 2 || y == 11) ? 0 : 255) << y;

  struct Case {
    const char* name;
    double top, height;  // on the stack, in rows
    double page_top;     // where it goes on the page, in rows
  };
  const std::vector<Case> cases = {
      {"in the first band", 1, 4, 11},
      {"in the second band", 11, 4, 61},
      {"across the seam, by its middle in the second", 8, 6, 58},
      {"across the seam, by its middle in the first", 6, 6, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Observation read{.text = "a", .confidence = 0.9, .x = 0.1, .y = c.top / 20, .w = 0.5, .h = c.height / 20};
    const Observation placed = placed_back(read, bands, 100);
    EXPECT_NEAR(placed.y, c.page_top / 100, 1e-9);
    EXPECT_NEAR(placed.h, c.height / 100, 1e-9);
    EXPECT_EQ(placed.x, read.x);
    EXPECT_EQ(placed.w, read.w);
    EXPECT_EQ(placed.text, read.text);
  }
}

}  // namespace
}  // namespace vesk_capture::ocr::imp
