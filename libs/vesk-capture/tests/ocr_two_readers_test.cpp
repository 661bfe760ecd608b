// Two readers for the rows of one frame: the second on a thread of its own, each given about half
// the rows, together reading what one reader reads.

#include <gtest/gtest.h>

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
#include "vesk_capture/ocr_two_readers.h"

namespace vesk_capture::ocr {
namespace {

using stream::imp::CgImage;
using test_engines::Recording;
using test_images::render;
using test_images::TextAt;

constexpr int kWidth = 1500, kHeight = 1000;

std::vector<TextAt> page(const std::vector<std::string>& texts, int first_baseline = 100) {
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

// A whole page, then (lines taken over) one on which lines changed above and below the middle: the
// two readers each read part of the rows, the second on a thread of its own, and the lines come out
// as one reader reads them, in the same order and places.
TEST_F(OcrTwoReaders, ReadAPageAsOneReaderDoes) {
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
  auto engine = reusing_engine(two_readers(std::move(first), std::move(second)));
  for (const std::vector<std::string>* texts : {&before, static_cast<const std::vector<std::string>*>(&after)}) {
    SCOPED_TRACE(texts == &before ? "whole page" : "two lines changed");
    const CgImage image = render(kWidth, kHeight, page(*texts));
    auto read = engine->run(image);
    auto whole = english_->run(image);
    ASSERT_TRUE(read && whole);
    ASSERT_EQ(read->size(), whole->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
      EXPECT_EQ((*read)[i].text, (*whole)[i].text) << i;
      EXPECT_NEAR((*read)[i].x, (*whole)[i].x, 2.0 / kWidth) << i;
      EXPECT_NEAR((*read)[i].y, (*whole)[i].y, 2.0 / kHeight) << i;
      EXPECT_NEAR((*read)[i].h, (*whole)[i].h, 2.0 / kHeight) << i;
    }
    ASSERT_FALSE(one.images.empty());
    ASSERT_FALSE(two.images.empty());
    EXPECT_EQ(one.images.size(), two.images.size());
    // Each had part of the rows, not all of them.
    EXPECT_LT(one.images.back().height, image.height * 3 / 4);
    EXPECT_LT(two.images.back().height, image.height * 3 / 4);
    EXPECT_FALSE(one.answers.back()->empty());
    EXPECT_FALSE(two.answers.back()->empty());
    EXPECT_EQ(one.threads.back(), std::this_thread::get_id());
    EXPECT_NE(two.threads.back(), std::this_thread::get_id());
  }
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
// whole by both.
TEST_F(OcrTwoReaders, AFailureOfEitherIsTheFramesFailure) {
  const CgImage image = render(kWidth, kHeight, page({"HELLO WORLD", "QUICK BROWN FOX", "JUMPS OVER", "THE LAZY DOG"}, 150));
  struct Case {
    const char* name;
    bool second_fails;
    bool raise;
  };
  for (const Case& c : {Case{"first gives nothing", false, false}, Case{"second gives nothing", true, false},
                        Case{"first raises", false, true}, Case{"second raises", true, true}}) {
    SCOPED_TRACE(c.name);
    auto failing = std::make_unique<FailingOnce>(c.second_fails ? *other_ : *english_, c.raise);
    auto sound = std::make_unique<Recording>(c.second_fails ? *english_ : *other_);
    auto engine = c.second_fails ? two_readers(std::move(sound), std::move(failing))
                                 : two_readers(std::move(failing), std::move(sound));
    EXPECT_FALSE(imp::recognize_with(*engine, image, kDefaultMinTextHeight));
    auto again = imp::recognize_with(*engine, image, kDefaultMinTextHeight);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 4u);
  }
}

}  // namespace
}  // namespace vesk_capture::ocr
