// Reading again only what changed since the last image: the lines come out as a whole reading
// gives them, the unchanged ones are not read again, and new lines take their place in reading
// order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../src/ocr/line_regions.h"
#include "ocr_engines.h"
#include "ocr_images.h"
#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {
namespace {

using stream::imp::CgImage;
using test_images::render;
using test_images::TextAt;

// Answers from a script, one per run, and keeps the images it was given.
class Scripted final : public Engine {
 public:
  explicit Scripted(std::vector<std::optional<std::vector<Observation>>> answers) : answers_(std::move(answers)) {}
  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    images.push_back(image);
    auto answer = answers_.at(next_++);
    return answer;
  }
  void expect_chinese(bool mostly_chinese) override { told.push_back(mostly_chinese); }
  std::vector<CgImage> images;
  std::vector<bool> told;  // what it was told of the screen's script, in turn

 private:
  std::vector<std::optional<std::vector<Observation>>> answers_;
  std::size_t next_ = 0;
};

std::string letters(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c)) out += static_cast<char>(std::toupper(c));
  return out;
}

constexpr int kWidth = 1500, kHeight = 1000;

std::vector<TextAt> page(std::vector<std::string> texts) {
  std::vector<TextAt> out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (!texts[i].empty()) out.push_back({texts[i], 60, 110 + 110 * static_cast<int>(i)});
  return out;
}

class OcrLineReuse : public test_engines::EnglishSuite {};

// After a first page, a second one read with reuse gives the lines a whole reading of it gives: the
// same texts in the same order, with boxes in the same places; the recogniser was given only the
// changed lines to read.
TEST_F(OcrLineReuse, GivesWhatAWholeReadingGives) {
  const std::vector<std::string> before = {"MEETING NOTES FOR MONDAY", "REVIEW THE BUDGET", "CALL THE CUSTOMER",
                                           "", "SHIP THE RELEASE", "", "WRITE THE REPORT", ""};
  struct Case {
    const char* name;
    std::vector<std::string> after;
    std::size_t read_again;  // lines the recogniser read on the second page
  };
  const Case cases[] = {
      {"one line changed", {"MEETING NOTES FOR MONDAY", "REVIEW THE PLANS", "CALL THE CUSTOMER", "", "SHIP THE RELEASE", "",
                            "WRITE THE REPORT", ""}, 1},
      {"a line added between", {"MEETING NOTES FOR MONDAY", "REVIEW THE BUDGET", "CALL THE CUSTOMER", "BOOK THE ROOM",
                                "SHIP THE RELEASE", "", "WRITE THE REPORT", ""}, 1},
      {"a line added at the end", {"MEETING NOTES FOR MONDAY", "REVIEW THE BUDGET", "CALL THE CUSTOMER", "",
                                   "SHIP THE RELEASE", "", "WRITE THE REPORT", "CLOSE THE TICKET"}, 1},
      {"a line removed", {"MEETING NOTES FOR MONDAY", "", "CALL THE CUSTOMER", "", "SHIP THE RELEASE", "",
                          "WRITE THE REPORT", ""}, 0},
      // Taken over where it now stands: nothing is read.
      {"a line moved down", {"MEETING NOTES FOR MONDAY", "REVIEW THE BUDGET", "", "CALL THE CUSTOMER",
                             "SHIP THE RELEASE", "", "WRITE THE REPORT", ""}, 0},
      {"every line changed", {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL"}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CgImage first = render(kWidth, kHeight, page(before));
    const CgImage second = render(kWidth, kHeight, page(c.after));
    auto whole = english_->run(second);
    ASSERT_TRUE(whole);

    test_engines::Watched watched(*english_);
    auto& reusing = watched.engine;
    const test_engines::Recording& seen = *watched.seen;
    ASSERT_TRUE(reusing->run(first));
    auto reused = reusing->run(second);
    ASSERT_TRUE(reused);
    // Nothing new to read: the recogniser is not asked at all.
    ASSERT_EQ(seen.answers.size(), c.read_again == 0 ? 1u : 2u);
    if (c.read_again > 0) {
      ASSERT_TRUE(seen.answers[1]);
      EXPECT_EQ(seen.answers[1]->size(), c.read_again);
    }

    ASSERT_EQ(reused->size(), whole->size());
    for (std::size_t i = 0; i < whole->size(); ++i) {
      const Observation& got = (*reused)[i];
      const Observation& want = (*whole)[i];
      EXPECT_EQ(letters(got.text), letters(want.text)) << i;
      EXPECT_NEAR(got.x, want.x, 2.0 / kWidth) << i;
      EXPECT_NEAR(got.y, want.y, 2.0 / kHeight) << i;
      EXPECT_NEAR(got.w, want.w, 2.0 / kWidth) << i;
      EXPECT_NEAR(got.h, want.h, 2.0 / kHeight) << i;
    }
  }
}

TEST_F(OcrLineReuse, AnUnchangedPageIsNotReadAgain) {
  const CgImage image = render(kWidth, kHeight, page({"HELLO WORLD", "QUICK BROWN FOX"}));
  test_engines::Watched watched(*english_);
  auto& reusing = watched.engine;
  const test_engines::Recording& seen = *watched.seen;
  auto first = reusing->run(image);
  auto second = reusing->run(image);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(seen.images.size(), 1u);
  ASSERT_EQ(second->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*second)[i].text, (*first)[i].text);
    EXPECT_EQ((*second)[i].confidence, (*first)[i].confidence);
  }

  // A mark far beside the first line, on its rows: only the mark is read, inside a margin of its
  // background, without the line, and nothing new is found.
  const auto ink = imp::box_of((*first)[0], kWidth, kHeight, 0);
  ASSERT_LT(ink.right + 3 * (ink.bottom - ink.top), 1400u);
  const std::uint32_t dot_top = (ink.top + ink.bottom) / 2;
  const auto dot = [&](CgImage& on, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    for (std::uint32_t y = dot_top; y < dot_top + 4; ++y)
      for (std::uint32_t x = 1400; x < 1404; ++x) {
        std::uint8_t* p = &on.bgra[y * on.bytes_per_row + 4 * x];
        p[0] = blue, p[1] = green, p[2] = red;
      }
  };
  // A faint mark holds no text: nothing is read.
  CgImage faint = image;
  dot(faint, 0, 255, 255);
  auto unread = reusing->run(faint);
  ASSERT_TRUE(unread);
  EXPECT_EQ(seen.images.size(), 1u);
  EXPECT_EQ(unread->size(), 2u);
  CgImage dotted = image;
  dot(dotted, 0, 0, 0);
  auto third = reusing->run(dotted);
  ASSERT_TRUE(third);
  ASSERT_EQ(seen.images.size(), 2u);
  EXPECT_EQ(third->size(), 2u);
  const CgImage& given = seen.images[1];
  EXPECT_LT(given.width, image.width / 8);
  EXPECT_LT(given.height, image.height / 5);
  std::size_t dark = 0;
  for (std::uint32_t y = 0; y < given.height; ++y)
    for (std::uint32_t x = 0; x < given.width; ++x)
      if (given.bgra[y * given.bytes_per_row + 4 * x] != 255) ++dark;
  EXPECT_EQ(dark, 16u);  // the dot, and nothing of the line beside it
}

// Two windows side by side, a frame between them: the left one scrolls by a line and shows a new
// one at the bottom. Only the new line is handed to the recogniser, without the window beside it,
// and it reads as a line of its own; the rest of both windows stands as read.
TEST_F(OcrLineReuse, AScrolledWindowHasOnlyItsNewLineRead) {
  const std::vector<std::string> left = {"BUILD STEP ONE COMPILES", "BUILD STEP TWO LINKS", "BUILD STEP THREE TESTS",
                                         "BUILD STEP FOUR PACKS", "BUILD STEP FIVE SHIPS"};
  const std::vector<std::string> right = {"SERVER GOT REQUEST", "SERVER SENT REPLY", "SERVER WROTE LOG"};
  const auto screen = [&](std::size_t first) {
    std::vector<TextAt> texts;
    for (std::size_t i = 0; i < 4; ++i) texts.push_back({left[first + i], 20, 120 + 90 * static_cast<int>(i), 10});
    for (std::size_t i = 0; i < right.size(); ++i) texts.push_back({right[i], 800, 120 + 90 * static_cast<int>(i), 10});
    CgImage image = render(kWidth, kHeight, texts);
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 770; x < 776; ++x)
        for (int c = 0; c < 3; ++c) image.bgra[y * image.bytes_per_row + 4 * x + c] = 0;
    return image;
  };
  test_engines::Watched watched(*english_);
  const test_engines::Recording& seen = *watched.seen;
  ASSERT_TRUE(watched.engine->run(screen(0)));
  auto scrolled = watched.engine->run(screen(1));
  ASSERT_TRUE(scrolled);
  ASSERT_EQ(seen.images.size(), 2u);
  const CgImage& given = seen.images[1];
  EXPECT_LT(given.width, 770u);
  EXPECT_LT(given.height, kHeight / 4);
  std::vector<std::string> read;
  for (const Observation& line : *scrolled) read.push_back(letters(line.text));
  for (std::size_t i = 1; i < left.size(); ++i)
    EXPECT_NE(std::find(read.begin(), read.end(), letters(left[i])), read.end()) << left[i];
  for (const std::string& line : right) EXPECT_NE(std::find(read.begin(), read.end(), letters(line)), read.end()) << line;
  EXPECT_EQ(std::find(read.begin(), read.end(), letters(left[0])), read.end());  // scrolled away
}

// Two displays of one size, handed over in turn: each finds its own page, so neither is read again
// while it does not change.
TEST_F(OcrLineReuse, ScreensHandedOverInTurnEachFindTheirOwnPage) {
  const CgImage left = render(kWidth, kHeight, page({"HELLO WORLD", "QUICK BROWN FOX"}));
  const CgImage right = render(kWidth, kHeight, page({"", "", "JUMPS OVER", "THE LAZY DOG"}));
  test_engines::Watched watched(*english_);
  auto& reusing = watched.engine;
  const test_engines::Recording& seen = *watched.seen;
  std::vector<std::vector<Observation>> results;
  for (const CgImage* image : {&left, &right, &left, &right, &left}) {
    auto lines = reusing->run(*image);
    ASSERT_TRUE(lines);
    results.push_back(std::move(*lines));
  }
  EXPECT_EQ(seen.images.size(), 2u);
  for (std::size_t i = 2; i < results.size(); ++i) {
    ASSERT_EQ(results[i].size(), results[i - 2].size()) << i;
    for (std::size_t j = 0; j < results[i].size(); ++j) EXPECT_EQ(results[i][j].text, results[i - 2][j].text);
  }
}

// A black mark of 4 × 4 pixels at (x, y): new pixels that read as something.
void mark(CgImage& image, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t row = y; row < y + 4; ++row)
    for (std::uint32_t column = x; column < x + 4; ++column)
      for (int c = 0; c < 3; ++c) image.bgra[row * image.bytes_per_row + 4 * column + c] = 0;
}

// The first image, one of another size, and any image after a failed reading are read whole.
TEST(OcrLineReuseScripted, ReadsWholeWhenThereIsNothingToCompareWith) {
  const Observation line{.text = "A", .confidence = 0.9, .x = 0.1, .y = 0.1, .w = 0.2, .h = 0.1};
  const CgImage small = render(400, 200, {{"A", 40, 40}});
  const CgImage large = render(600, 300, {{"A", 40, 40}});
  CgImage large_changed = large;
  mark(large_changed, 590, 0);  // top right, away from the line
  auto scripted = std::make_unique<Scripted>(std::vector<std::optional<std::vector<Observation>>>{
      std::vector<Observation>{line}, std::vector<Observation>{line}, std::nullopt, std::vector<Observation>{line}});
  Scripted& seen = *scripted;
  auto reusing = reusing_engine(std::move(scripted));
  EXPECT_TRUE(reusing->run(small));
  EXPECT_TRUE(reusing->run(large));           // another size: whole
  EXPECT_FALSE(reusing->run(large_changed));  // the rest of the page, and the reading fails...
  EXPECT_TRUE(reusing->run(large_changed));   // ...so the same image is read again, whole
  ASSERT_EQ(seen.images.size(), 4u);
  EXPECT_TRUE(seen.images[0].bgra == small.bgra);
  EXPECT_TRUE(seen.images[1].bgra == large.bgra);
  EXPECT_LT(seen.images[2].bgra.size(), large_changed.bgra.size());  // the mark's part alone
  EXPECT_TRUE(seen.images[3].bgra == large_changed.bgra);
}

// The box around the ink of `image` within [left, right) × [top, bottom), as a line read there.
Observation ink_line(const CgImage& image, std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
  std::uint32_t l = right, t = bottom, r = left, b = top;
  for (std::uint32_t y = top; y < bottom; ++y)
    for (std::uint32_t x = left; x < right; ++x)
      if (image.bgra[y * image.bytes_per_row + 4 * x] < 128) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
  return Observation{.text = "x", .confidence = 0.9, .x = double(l) / image.width, .y = double(t) / image.height,
                     .w = double(r - l) / image.width, .h = double(b - t) / image.height};
}

// A log whose every other row starts with a bracket, read as rows and the column of brackets read
// down as one tall "line". When the log scrolls by a row, only its new row is handed over: the
// column, which never stands whole again, is not taken for a line whose pixels are all new.
TEST(OcrLineReuseScripted, AColumnReadDownDoesNotHaveItsWindowReadAgain) {
  constexpr int kSpacing = 60, kRows = 10;
  const auto log = [&](int first) {
    std::vector<TextAt> texts;
    for (int i = 0; i < kRows; ++i) {
      const int row = first + i, baseline = 80 + kSpacing * i;
      if (row % 2 == 0) texts.push_back({"[", 60, baseline, 10});
      texts.push_back({(row % 2 == 0 ? "STEP " : "NOTE ") + std::to_string(row) + " OF THE BUILD", 100, baseline, 10});
    }
    return render(kWidth, kHeight, texts);
  };
  const CgImage before = log(0), after = log(1);
  std::vector<Observation> read;
  for (int i = 0; i < kRows; ++i) {
    const auto baseline = static_cast<std::uint32_t>(80 + kSpacing * i);
    read.push_back(ink_line(before, 95, baseline - 40, kWidth, baseline + 15));
  }
  const Observation column = ink_line(before, 50, 0, 95, kHeight);
  ASSERT_GT(column.h * kHeight, 5.0 * read[0].h * kHeight);
  read.push_back(column);
  auto scripted = std::make_unique<Scripted>(
      std::vector<std::optional<std::vector<Observation>>>{read, std::vector<Observation>{}});
  Scripted& seen = *scripted;
  auto reusing = reusing_engine(std::move(scripted));
  ASSERT_TRUE(reusing->run(before));
  ASSERT_TRUE(reusing->run(after));
  ASSERT_EQ(seen.images.size(), 2u);
  EXPECT_LT(seen.images[1].height, 2u * kSpacing);  // the new row, not the log
}

// Rows read again on a page read before are read as the page's script: the engine is told whether
// most lines taken over are Chinese, whatever the few rows hold.
TEST(OcrLineReuseScripted, TheRowsReadAgainAreReadAsThePageIsWritten) {
  const CgImage image = render(600, 300, {{"A", 40, 60}, {"B", 40, 140}, {"C", 40, 220}});
  CgImage dotted = image;
  mark(dotted, 590, 0);  // top right, away from the lines
  const auto line = [](const char* text, double y) {
    return Observation{.text = text, .confidence = 0.9, .x = 0.06, .y = y, .w = 0.1, .h = 0.1};
  };
  struct Case {
    const char* name;
    std::vector<Observation> page;
    bool chinese;
  };
  const Case cases[] = {
      {"mostly Chinese", {line("欢迎", 0.1), line("光临", 0.35), line("ok", 0.62)}, true},
      {"mostly English", {line("hello", 0.1), line("光临", 0.35), line("ok", 0.62)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scripted = std::make_unique<Scripted>(
        std::vector<std::optional<std::vector<Observation>>>{c.page, std::vector<Observation>{}});
    Scripted& seen = *scripted;
    auto reusing = reusing_engine(std::move(scripted));
    ASSERT_TRUE(reusing->run(image));
    EXPECT_TRUE(seen.told.empty());  // a page read whole: nothing known of it
    ASSERT_TRUE(reusing->run(dotted));
    ASSERT_EQ(seen.images.size(), 2u);
    EXPECT_EQ(seen.told, std::vector<bool>{c.chinese});
  }
}

// Finds a line at every dot of a page, reads nothing, and keeps the height of each image and the
// dots it holds.
class Dots final : public Engine {
 public:
  std::optional<std::vector<Observation>> find_lines(const CgImage& image) override {
    std::vector<Observation> out;
    for (std::uint32_t y = 0; y + 1 < image.height; ++y)
      for (std::uint32_t x = 0; x + 1 < image.width; ++x)
        if (dark(image, x, y) && (x == 0 || !dark(image, x - 1, y)) && (y == 0 || !dark(image, x, y - 1)))
          out.push_back(Observation{.text = "", .confidence = 0.0, .x = double(x) / image.width, .y = double(y) / image.height,
                                    .w = double(kDot) / image.width, .h = double(kDot) / image.height});
    return out;
  }
  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    heights.push_back(image.height);
    std::size_t ink = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) ink += dark(image, x, y);
    dots += ink / (kDot * kDot);
    return std::vector<Observation>{};
  }
  static constexpr std::uint32_t kDot = 6;
  std::vector<std::uint32_t> heights;
  std::size_t dots = 0;

 private:
  static bool dark(const CgImage& image, std::uint32_t x, std::uint32_t y) {
    return image.bgra[y * image.bytes_per_row + 4 * x] < 128;
  }
};

// A page of more separate runs of text than one image Tesseract reads can stack (it keeps
// coordinates in 16 bits, and reads nothing of a taller one): they are read in turns, every one
// of them.
TEST(OcrLineReuseScripted, ManySeparateRunsAreReadInStacksTesseractCanRead) {
  CgImage page = render(1920, 1080, {});
  std::size_t placed = 0;
  for (std::uint32_t y = 10; y + Dots::kDot < page.height; y += 24)
    for (std::uint32_t x = 10; x + Dots::kDot < page.width; x += 40, ++placed)
      for (std::uint32_t row = y; row < y + Dots::kDot; ++row)
        for (std::uint32_t column = x; column < x + Dots::kDot; ++column)
          for (int c = 0; c < 3; ++c) page.bgra[row * page.bytes_per_row + 4 * column + c] = 0;
  auto dots = std::make_unique<Dots>();
  const Dots& seen = *dots;
  auto reusing = reusing_engine(std::move(dots));
  ASSERT_TRUE(reusing->run(page));
  EXPECT_GT(seen.heights.size(), 1u);
  for (const std::uint32_t height : seen.heights) EXPECT_LE(height, 32767u);
  EXPECT_EQ(seen.dots, placed);
}

// New lines go where they read: before the first line below them in their column, after the last
// one above them there, by height alone when no line shares their column.
TEST(OcrReadingOrder, NewLinesGoWhereTheyRead) {
  const auto at = [](const char* text, double x, double y, double w) {
    return Observation{.text = text, .x = x, .y = y, .w = w, .h = 0.02};
  };
  // Two columns read left column first, as the recogniser orders them.
  const std::vector<Observation> columns = {at("L1", 0.05, 0.1, 0.4), at("L2", 0.05, 0.2, 0.4),
                                            at("R1", 0.55, 0.1, 0.4), at("R2", 0.55, 0.2, 0.4)};
  struct Case {
    const char* name;
    Observation line;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"left, between", at("N", 0.05, 0.15, 0.3), {"L1", "N", "L2", "R1", "R2"}},
      {"left, below all", at("N", 0.05, 0.5, 0.3), {"L1", "L2", "N", "R1", "R2"}},
      {"right, above all", at("N", 0.6, 0.05, 0.3), {"L1", "L2", "N", "R1", "R2"}},
      {"right, below all", at("N", 0.6, 0.5, 0.3), {"L1", "L2", "R1", "R2", "N"}},
      {"across both, between", at("N", 0.05, 0.15, 0.9), {"L1", "N", "L2", "R1", "R2"}},
      {"in no column", at("N", 0.46, 0.15, 0.05), {"L1", "N", "L2", "R1", "R2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Observation> lines = columns;
    imp::insert_in_reading_order(lines, c.line);
    std::vector<std::string> order;
    for (const auto& l : lines) order.push_back(l.text);
    EXPECT_EQ(order, c.order);
  }
  std::vector<Observation> none;
  imp::insert_in_reading_order(none, at("N", 0.1, 0.1, 0.1));
  EXPECT_EQ(none.size(), 1u);
}

// A page mostly dark is handed over inverted; one mostly light, or half and half, as it is.
TEST(OcrDarkToLight, InvertsMostlyDarkPages) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"light", {255, 250, 0, 255}, {255, 250, 0, 255}},
      {"dark", {0, 30, 240, 10}, {255, 225, 15, 245}},
      {"half and half", {0, 0, 255, 255}, {0, 0, 255, 255}},
      {"dark grey counts as dark", {127, 127, 127, 200}, {128, 128, 128, 55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    imp::GreyImage grey{2, 2, c.luma};
    imp::dark_to_light(grey);
    EXPECT_EQ(grey.luma, c.expected);
  }
}

// Pieces of a row become one line, joined as the script wants; other rows stay as they are.
TEST(OcrJoinedRows, PiecesOfARowBecomeOneLine) {
  const auto piece = [](const char* text, double x, double y, double w, double confidence) {
    return Observation{.text = text, .confidence = confidence, .x = x, .y = y, .w = w, .h = 0.04};
  };
  struct Case {
    const char* name;
    std::vector<Observation> pieces;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"ideographs", {piece("欢", 0.1, 0.2, 0.05, 0.9), piece("迎光临", 0.16, 0.2, 0.15, 0.9)}, {"欢迎光临"}},
      {"words", {piece("hello", 0.1, 0.2, 0.1, 0.9), piece("world", 0.25, 0.201, 0.1, 0.9)}, {"hello world"}},
      {"right piece first", {piece("world", 0.25, 0.2, 0.1, 0.9), piece("hello", 0.1, 0.2, 0.1, 0.9)}, {"hello world"}},
      {"ideograph meets a word", {piece("打开", 0.1, 0.2, 0.1, 0.9), piece("config", 0.22, 0.2, 0.1, 0.9)}, {"打开config"}},
      {"two rows", {piece("top", 0.1, 0.2, 0.1, 0.9), piece("bottom", 0.1, 0.3, 0.1, 0.9)}, {"top", "bottom"}},
      {"one piece", {piece("alone", 0.1, 0.2, 0.1, 0.9)}, {"alone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = imp::joined_rows(c.pieces);
    std::vector<std::string> texts;
    for (const auto& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, c.texts);
  }
  // The joined box covers both pieces; the confidence is their mean weighted by width.
  const auto joined = imp::joined_rows({piece("a", 0.1, 0.2, 0.1, 0.6), piece("b", 0.4, 0.21, 0.3, 1.0)});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_DOUBLE_EQ(joined[0].x, 0.1);
  EXPECT_DOUBLE_EQ(joined[0].w, 0.6);
  EXPECT_DOUBLE_EQ(joined[0].y, 0.2);
  EXPECT_NEAR(joined[0].h, 0.05, 1e-12);
  EXPECT_NEAR(joined[0].confidence, 0.9, 1e-12);
}

}  // namespace
}  // namespace vesk_capture::ocr
