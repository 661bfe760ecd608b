// Lines of the last page found again on the next image by their pixels: in place, scrolled, in a
// dragged window; and what the recogniser is then given to read.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../src/ocr/line_moves.h"
#include "../src/ocr/line_regions.h"
#include "ocr_engines.h"
#include "ocr_images.h"
#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {
namespace {

using imp::GreyImage;
using imp::Shift;
using stream::imp::CgImage;
using test_images::render;
using test_images::TextAt;

// ---- Placing lines, on small synthetic pages: each "line" is a block of noise of its own. ----

constexpr std::uint32_t kW = 240, kH = 160;

struct Block {
  std::uint32_t seed;  // the same seed draws the same pixels
  std::uint32_t x, y;  // top left of its ink
  std::uint32_t w = 60, h = 8;
};

GreyImage page_of(const std::vector<Block>& blocks) {
  GreyImage g{kW, kH, std::vector<std::uint8_t>(std::size_t{kW} * kH, 255)};
  for (const Block& b : blocks) {
    std::mt19937 rng(b.seed);
    for (std::uint32_t y = 0; y < b.h; ++y)
      for (std::uint32_t x = 0; x < b.w; ++x) g.luma[(b.y + y) * kW + b.x + x] = static_cast<std::uint8_t>(rng() % 200);
  }
  return g;
}

Observation line_of(const Block& b) {
  return Observation{.text = std::to_string(b.seed), .confidence = 0.9, .x = double(b.x) / kW, .y = double(b.y) / kH,
                     .w = double(b.w) / kW, .h = double(b.h) / kH};
}

TEST(OcrLinePlacement, LinesAreFoundWhereTheirPixelsStand) {
  // Four lines 20 rows apart, as a terminal prints them; the last too short to be looked for by
  // itself, which moves with the others.
  const std::vector<Block> before = {{1, 20, 20}, {2, 20, 40}, {3, 20, 60}, {4, 20, 80, 20}};
  std::vector<Observation> lines;
  for (const Block& b : before) lines.push_back(line_of(b));
  struct Case {
    const char* name;
    std::vector<Block> now;
    std::vector<std::optional<Shift>> shifts;
    std::size_t ink_found = 0;
  };
  const std::optional<Shift> none;
  const Case cases[] = {
      {"unchanged", before, {Shift{}, Shift{}, Shift{}, Shift{}}},
      {"scrolled up one line: the first is gone, a new one below",
       {{2, 20, 20}, {3, 20, 40}, {4, 20, 60, 20}, {5, 20, 80}},
       {none, Shift{0, -20}, Shift{0, -20}, Shift{0, -20}}},
      {"the window dragged right and up", {{1, 27, 17}, {2, 27, 37}, {3, 27, 57}, {4, 27, 77, 20}},
       {Shift{7, -3}, Shift{7, -3}, Shift{7, -3}, Shift{7, -3}}},
      {"one line deleted, those below move up", {{1, 20, 20}, {3, 20, 40}, {4, 20, 60, 20}},
       {Shift{}, none, Shift{0, -20}, Shift{0, -20}}},
      {"a short line alone moved: nothing tells where", {{1, 20, 20}, {2, 20, 40}, {3, 20, 60}, {4, 50, 80, 20}},
       {Shift{}, Shift{}, Shift{}, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placed = imp::place_lines(page_of(before), lines, page_of(c.now));
    EXPECT_EQ(placed.shifts, c.shifts);
    EXPECT_EQ(placed.ink_found_at.size(), c.ink_found);
  }
}

TEST(OcrLinePlacement, AChangedPixelOrContextKeepsALineFromBeingTakenOver) {
  const std::vector<Block> before = {{1, 20, 20}, {2, 20, 40}, {3, 20, 60}};
  std::vector<Observation> lines;
  for (const Block& b : before) lines.push_back(line_of(b));
  const std::vector<Block> scrolled = {{1, 20, 10}, {2, 20, 30}, {3, 20, 50}};

  // One pixel inside the second line's ink, after the scroll: it is not that line any more.
  GreyImage changed = page_of(scrolled);
  changed.luma[(30 + 4) * kW + 20 + 30] ^= 0x40;
  auto placed = imp::place_lines(page_of(before), lines, changed);
  EXPECT_EQ(placed.shifts, (std::vector<std::optional<Shift>>{Shift{0, -10}, std::nullopt, Shift{0, -10}}));
  EXPECT_EQ(placed.moves, std::vector<Shift>{(Shift{0, -10})});
  EXPECT_TRUE(placed.ink_found_at.empty());

  // A mark just beside the second line's ink, in the context the recogniser saw: its ink stands,
  // but it is read again where it now stands, with what is beside it.
  GreyImage marked = page_of(scrolled);
  marked.luma[(30 + 4) * kW + 20 + 60] = 0;
  placed = imp::place_lines(page_of(before), lines, marked);
  EXPECT_EQ(placed.shifts, (std::vector<std::optional<Shift>>{Shift{0, -10}, std::nullopt, Shift{0, -10}}));
  ASSERT_EQ(placed.ink_found_at.size(), 1u);
  const imp::PixelBox at = placed.ink_found_at[0];
  EXPECT_LE(at.top, 30u);
  EXPECT_GE(at.bottom, 38u);
  EXPECT_LE(at.left, 20u);
  EXPECT_GT(at.right, 80u);
}

// Lines with the same pixels (a repeated line of a log) each take a place of their own: no two lines
// come out on the same pixels.
TEST(OcrLinePlacement, RepeatedLinesTakeAPlaceEach) {
  const std::vector<Block> before = {{7, 20, 20}, {7, 20, 40}, {7, 20, 60}, {8, 20, 80}};
  std::vector<Observation> lines;
  for (const Block& b : before) lines.push_back(line_of(b));
  // Scrolled up one line: three of the repeated line remain, the first two of them where lines of
  // the same pixels stood before.
  const std::vector<Block> now = {{7, 20, 20}, {7, 20, 40}, {8, 20, 60}, {9, 20, 80}};
  const auto placed = imp::place_lines(page_of(before), lines, page_of(now));
  std::vector<imp::PixelBox> taken;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!placed.shifts[i]) continue;
    const imp::PixelBox box = imp::box_of(imp::moved(lines[i], *placed.shifts[i], kW, kH), kW, kH, 0);
    for (const auto& other : taken) EXPECT_FALSE(box.top == other.top && box.left == other.left) << i;
    taken.push_back(box);
  }
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_EQ(placed.shifts[3], (Shift{0, -20}));
}

// ---- Reading with reuse, with Tesseract's English model on pages drawn in a bitmap font. ----

constexpr int kWidth = 1500, kHeight = 1000;
constexpr int kPitch = 100;

// Lines from the top, one every kPitch rows, from `first` on in `texts`.
std::vector<TextAt> lines_from(const std::vector<std::string>& texts, std::size_t first, std::size_t count, int dx = 0,
                               int dy = 0) {
  std::vector<TextAt> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back({texts[first + i], 60 + dx, 100 + dy + kPitch * static_cast<int>(i)});
  return out;
}

const std::vector<std::string> kLog = {"BUILD STARTED AT NINE", "COMPILING THE PARSER", "LINKING THE DAEMON",
                                       "RUNNING THE TESTS",     "ALL TESTS PASSED",     "PACKAGE WRITTEN",
                                       "UPLOAD COMPLETE",       "DEPLOY QUEUED",        "DEPLOY FINISHED"};

// `page` as a window on a grey desktop, its top left corner at (x, y): the page's rows and columns
// from 40 on, 1300 × 900 of them.
CgImage window_on_desktop(const CgImage& page, std::uint32_t x, std::uint32_t y) {
  CgImage out{page.width, page.height, page.bytes_per_row, std::vector<std::uint8_t>(page.bgra.size(), 128)};
  for (std::uint32_t row = 0; row < 900; ++row)
    std::copy_n(page.bgra.data() + (row + 40) * page.bytes_per_row + 40 * 4, 1300 * 4,
                out.bgra.data() + (row + y) * out.bytes_per_row + x * 4);
  return out;
}

class OcrMovedLines : public test_engines::EnglishSuite {};

// The log's first eight lines, read by `engine`, which remembers them; none when they are not read
// as eight lines.
std::optional<std::vector<Observation>> read_first_page(Engine& engine) {
  auto lines = engine.run(render(kWidth, kHeight, lines_from(kLog, 0, 8)));
  EXPECT_TRUE(lines && lines->size() == 8u);
  if (!lines || lines->size() != 8u) return std::nullopt;
  return lines;
}

// A log that scrolled by one line keeps the text of every line still on screen, each at its new
// place, and only the new line at the bottom is read.
TEST_F(OcrMovedLines, AScrolledPageKeepsItsLinesAndReadsOnlyTheNewRows) {
  test_engines::Watched watched(*english_);
  auto& reusing = watched.engine;
  const test_engines::Recording& seen = *watched.seen;
  const auto first = read_first_page(*reusing);
  ASSERT_TRUE(first);

  const CgImage scrolled = render(kWidth, kHeight, lines_from(kLog, 1, 8));
  auto second = reusing->run(scrolled);
  ASSERT_TRUE(second);
  ASSERT_EQ(seen.answers.size(), 2u);
  ASSERT_TRUE(seen.answers[1]);
  ASSERT_EQ(seen.answers[1]->size(), 1u);  // the new line, and nothing else
  EXPECT_LT(seen.images[1].height, static_cast<std::uint32_t>(kPitch * 2));
  ASSERT_EQ(second->size(), 8u);
  for (std::size_t i = 0; i < 7; ++i) {
    const Observation& was = (*first)[i + 1];
    const Observation& is = (*second)[i];
    // Taken over: the same reading, one pitch higher.
    EXPECT_EQ(is.text, was.text) << i;
    EXPECT_EQ(is.confidence, was.confidence) << i;
    EXPECT_NEAR(is.y, was.y - double(kPitch) / kHeight, 1e-9) << i;
    EXPECT_NEAR(is.x, was.x, 1e-9) << i;
  }
  auto whole = english_->run(scrolled);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->size(), 8u);
  EXPECT_EQ((*second)[7].text, (*whole)[7].text);
  EXPECT_NEAR((*second)[7].y, (*whole)[7].y, 2.0 / kHeight);
}

// A window moved a few pixels reads nothing new: every line keeps its text with its box moved.
TEST_F(OcrMovedLines, AWindowMovedAFewPixelsReadsNothingNew) {
  const CgImage page = render(kWidth, kHeight, lines_from(kLog, 0, 8));
  struct Case {
    const char* name;
    CgImage before, after;
    int dx, dy;
  };
  const Case cases[] = {
      {"text on white", page, render(kWidth, kHeight, lines_from(kLog, 0, 8, 9, -4)), 9, -4},
      {"a window on a desktop", window_on_desktop(page, 60, 40), window_on_desktop(page, 66, 43), 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_engines::Watched watched(*english_);
    auto& reusing = watched.engine;
    const test_engines::Recording& seen = *watched.seen;
    auto first = reusing->run(c.before);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 8u);
    auto second = reusing->run(c.after);
    ASSERT_TRUE(second);
    // The desktop uncovered beside the window is new, but holds no text.
    for (std::size_t i = 1; i < seen.answers.size(); ++i) {
      ASSERT_TRUE(seen.answers[i]);
      EXPECT_TRUE(seen.answers[i]->empty());
    }
    ASSERT_EQ(second->size(), first->size());
    for (std::size_t i = 0; i < first->size(); ++i) {
      EXPECT_EQ((*second)[i].text, (*first)[i].text);
      EXPECT_EQ((*second)[i].confidence, (*first)[i].confidence);
      EXPECT_NEAR((*second)[i].x, (*first)[i].x + double(c.dx) / kWidth, 1e-9);
      EXPECT_NEAR((*second)[i].y, (*first)[i].y + double(c.dy) / kHeight, 1e-9);
    }
  }
}

// A pixel changed inside a line that moved: that line is read again, the others are taken over.
TEST_F(OcrMovedLines, AChangedPixelInsideAMovedLineMakesItReadAgain) {
  test_engines::Watched watched(*english_);
  auto& reusing = watched.engine;
  const test_engines::Recording& seen = *watched.seen;
  const auto first = read_first_page(*reusing);
  ASSERT_TRUE(first);

  // The page scrolled by a line, and the third line now on screen ("RUNNING THE TESTS") became
  // "RUNNING THE TESTS." : a dot after it, inside what the line's box held.
  CgImage after = render(kWidth, kHeight, lines_from(kLog, 1, 8));
  const imp::PixelBox ink = imp::box_of((*first)[3], kWidth, kHeight, 0);
  const std::uint32_t bottom = ink.bottom - kPitch, right = ink.right;
  for (std::uint32_t y = bottom - 4; y < bottom; ++y)
    for (std::uint32_t x = right - 4; x < right; ++x)
      for (int k = 0; k < 3; ++k) after.bgra[y * after.bytes_per_row + 4 * x + k] ^= 0xFF;
  auto second = reusing->run(after);
  ASSERT_TRUE(second);
  ASSERT_EQ(seen.answers.size(), 2u);
  ASSERT_TRUE(seen.answers[1]);
  // That line and the new one at the bottom.
  EXPECT_EQ(seen.answers[1]->size(), 2u);
  ASSERT_EQ(second->size(), 8u);
  for (std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u}) {
    EXPECT_EQ((*second)[i].text, (*first)[i + 1].text) << i;
    EXPECT_EQ((*second)[i].confidence, (*first)[i + 1].confidence) << i;
  }
}

}  // namespace
}  // namespace vesk_capture::ocr
