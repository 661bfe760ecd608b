// Two readers for the rows of one frame read again: the second on a thread of its own, each given
// about half the rows, together reading what one reader reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ocr_engines.h"
#include "ocr_images.h"
#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {
namespace {

using stream::imp::CgImage;
using test_engines::Recording;
using test_images::render;
using test_images::TextAt;

constexpr int kPageWidth = 1500, kPageHeight = 1000;

std::vector<TextAt> lines_page(const std::vector<std::string>& texts, int first_baseline = 100) {
  std::vector<TextAt> out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out.push_back({texts[i], 60, first_baseline + 110 * static_cast<int>(i)});
  return out;
}

class OcrTwoReaders : public test_engines::EnglishSuite {
 protected:
  static void SetUpTestSuite() {
    EnglishSuite::SetUpTestSuite();
    other_ = tesseract_engine("eng").release();
  }
  static void TearDownTestSuite() {
    delete other_;
    other_ = nullptr;
    EnglishSuite::TearDownTestSuite();
  }
  static inline Engine* other_ = nullptr;
};

// A page read whole by the first reader alone, then the same with lines changed above and below
// the middle: the two readers each read the rows of one, the second on a thread of its own, and
// the lines come out as one reader reads the page, in the same order and places.
TEST_F(OcrTwoReaders, ReadTheRowsOfAFrameAsOneReaderDoes) {
  const std::vector<std::string> before = {"MEETING NOTES FOR MONDAY", "REVIEW THE BUDGET", "CALL THE CUSTOMER",
                                           "BOOK THE ROOM",            "SHIP THE RELEASE",  "CLOSE THE TICKET",
                                           "WRITE THE REPORT",         "PLAN THE SPRINT"};
  std::vector<std::string> after = before;
  after[1] = "REVIEW THE PLANS";
  after[6] = "WRITE THE MINUTES";
  auto first = std::make_unique<Recording>(*english_);
  auto second = std::make_unique<Recording>(*other_);
  const Recording& one = *first;
  const Recording& two = *second;
  auto engine = reusing_engine(std::move(first), std::move(second));
  ASSERT_TRUE(engine->run(render(kPageWidth, kPageHeight, lines_page(before))));
  EXPECT_EQ(one.images.size(), 1u);
  EXPECT_TRUE(two.images.empty());

  const CgImage image = render(kPageWidth, kPageHeight, lines_page(after));
  auto read = engine->run(image);
  auto whole = english_->run(image);
  ASSERT_TRUE(read && whole);
  ASSERT_EQ(read->size(), whole->size());
  for (std::size_t i = 0; i < read->size(); ++i) {
    EXPECT_EQ((*read)[i].text, (*whole)[i].text) << i;
    EXPECT_NEAR((*read)[i].x, (*whole)[i].x, 2.0 / kPageWidth) << i;
    EXPECT_NEAR((*read)[i].y, (*whole)[i].y, 2.0 / kPageHeight) << i;
    EXPECT_NEAR((*read)[i].h, (*whole)[i].h, 2.0 / kPageHeight) << i;
  }
  ASSERT_EQ(one.images.size(), 2u);
  ASSERT_EQ(two.images.size(), 1u);
  // One changed line each.
  ASSERT_TRUE(one.answers.back() && two.answers.back());
  EXPECT_EQ(one.answers.back()->size(), 1u);
  EXPECT_EQ(two.answers.back()->size(), 1u);
  EXPECT_EQ(one.threads.back(), std::this_thread::get_id());
  EXPECT_NE(two.threads.back(), std::this_thread::get_id());
}

// A page not seen before, two windows side by side with a frame between them: its lines are found
// without reading them and read in parts by both readers, no part across the frame, and every row
// of either window reads as a line of its own. Nothing is read again while it stands.
TEST_F(OcrTwoReaders, APageNotSeenBeforeIsReadInPartsByBoth) {
  const std::vector<std::string> left = {"BUILD STEP ONE COMPILES", "BUILD STEP TWO LINKS", "BUILD STEP THREE TESTS",
                                         "BUILD STEP FOUR PACKS"};
  const std::vector<std::string> right = {"SERVER GOT REQUEST", "SERVER SENT REPLY", "SERVER WROTE LOG"};
  std::vector<TextAt> texts;
  for (std::size_t i = 0; i < left.size(); ++i) texts.push_back({left[i], 20, 120 + 90 * static_cast<int>(i), 10});
  for (std::size_t i = 0; i < right.size(); ++i) texts.push_back({right[i], 800, 120 + 90 * static_cast<int>(i), 10});
  CgImage image = render(kPageWidth, kPageHeight, texts);
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 770; x < 776; ++x)
      for (int c = 0; c < 3; ++c) image.bgra[y * image.bytes_per_row + 4 * x + c] = 0;

  auto first = std::make_unique<Recording>(*english_, true);
  auto second = std::make_unique<Recording>(*other_);
  const Recording& one = *first;
  const Recording& two = *second;
  auto engine = reusing_engine(std::move(first), std::move(second));
  auto read = engine->run(image);
  ASSERT_TRUE(read);
  EXPECT_EQ(one.finds, 1);
  ASSERT_EQ(one.images.size(), 1u);
  ASSERT_EQ(two.images.size(), 1u);
  EXPECT_NE(two.threads.back(), std::this_thread::get_id());
  for (const CgImage* part : {&one.images[0], &two.images[0]}) EXPECT_LT(part->width, 770u);
  const auto letters = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s)
      if (std::isalnum(c)) out += static_cast<char>(std::toupper(c));
    return out;
  };
  std::vector<std::string> got, want;
  for (const Observation& line : *read) got.push_back(letters(line.text));
  for (const auto& text : left) want.push_back(letters(text));
  for (const auto& text : right) want.push_back(letters(text));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);

  ASSERT_TRUE(engine->run(image));
  EXPECT_EQ(one.images.size() + two.images.size(), 2u);
}

// Fails once, as a script says: with nothing, or by raising.
class FailingOnce final : public Engine {
 public:
  FailingOnce(Engine& inner, bool raise) : inner_(inner), raise_(raise) {}
  std::optional<std::vector<Observation>> run(const CgImage& image) override {
    if (failed_) return inner_.run(image);
    failed_ = true;
    if (raise_) throw std::runtime_error("engine failure");
    return std::nullopt;
  }

 private:
  Engine& inner_;
  bool raise_;
  bool failed_ = false;
};

// When either reader fails, the frame has no reading (never half of one); the next frame is read
// whole.
TEST_F(OcrTwoReaders, AFailureOfEitherIsTheFramesFailure) {
  const std::vector<std::string> texts = {"HELLO WORLD", "QUICK BROWN FOX", "JUMPS OVER", "THE LAZY DOG"};
  const CgImage before = render(kPageWidth, kPageHeight, lines_page(texts, 150));
  const CgImage after =
      render(kPageWidth, kPageHeight, lines_page({"HELLO THERE", "QUICK BROWN FOX", "JUMPS OVER", "THE LAZY CAT"}, 150));
  struct Case {
    const char* name;
    bool second_fails;
    bool raise;
  };
  for (const Case& c : {Case{"first gives nothing", false, false}, Case{"second gives nothing", true, false},
                        Case{"first raises", false, true}, Case{"second raises", true, true}}) {
    SCOPED_TRACE(c.name);
    // Each reader over a model of its own: one Tesseract engine is not read from two threads.
    auto engine = c.second_fails ? reusing_engine(std::make_unique<Recording>(*english_),
                                                  std::make_unique<FailingOnce>(*other_, c.raise))
                                 : reusing_engine(std::make_unique<FailingOnce>(*english_, c.raise),
                                                  std::make_unique<Recording>(*other_));
    // The first reader reads whole pages alone: its failure is on the first page, the second's on
    // the changed rows of the next.
    if (!c.second_fails) {
      EXPECT_FALSE(imp::recognize_with(*engine, before, kDefaultMinTextHeight));
    }
    ASSERT_TRUE(imp::recognize_with(*engine, before, kDefaultMinTextHeight));
    if (c.second_fails) {
      EXPECT_FALSE(imp::recognize_with(*engine, after, kDefaultMinTextHeight));
    }
    auto again = imp::recognize_with(*engine, after, kDefaultMinTextHeight);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 4u);
  }
}

}  // namespace
}  // namespace vesk_capture::ocr
