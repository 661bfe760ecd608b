// Recognition by Tesseract of images rendered here with Leptonica's built-in bitmap font.

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <omp.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_tesseract.h"
#include "ocr_images.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_capture::ocr {
namespace {

using stream::imp::CgImage;
using test_images::render;
using test_images::TextAt;
using vesk_store::archive::NewTextLine;

std::string letters_upper(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c)) out += static_cast<char>(std::toupper(c));
  return out;
}

// The language models load once for the whole suite.
class OcrTesseract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = tesseract_engine().release();
    screen_engine_ = screen_engine().release();
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
    delete screen_engine_;
    screen_engine_ = nullptr;
  }
  static std::optional<std::vector<NewTextLine>> read(const CgImage& image, float min_height = kDefaultMinTextHeight) {
    return imp::recognize_with(*engine_, image, min_height);
  }
  static Engine* engine_;         // the three languages in one pass
  static Engine* screen_engine_;  // English first
};
Engine* OcrTesseract::engine_ = nullptr;
Engine* OcrTesseract::screen_engine_ = nullptr;

// The lines `engine` reads on a page of "HELLO WORLD" above "QUICK BROWN FOX", when it reads those
// two; nothing (and a failure) otherwise.
std::optional<std::vector<NewTextLine>> read_hello_and_fox(Engine& engine, const CgImage& image) {
  auto lines = imp::recognize_with(engine, image, kDefaultMinTextHeight);
  EXPECT_TRUE(lines);
  if (!lines) return std::nullopt;
  EXPECT_EQ(lines->size(), 2u);
  if (lines->size() != 2) return std::nullopt;
  EXPECT_EQ(letters_upper((*lines)[0].text), "HELLOWORLD");
  EXPECT_EQ(letters_upper((*lines)[1].text), "QUICKBROWNFOX");
  return lines;
}

TEST_F(OcrTesseract, ReadsLinesInReadingOrderWithTopLeftBoxes) {
  const int width = 1400, height = 700;
  const CgImage image = render(width, height, {{"HELLO WORLD", 100, 150}, {"QUICK BROWN FOX", 300, 450}});
  for (Engine* engine : {engine_, screen_engine_}) {
    SCOPED_TRACE(engine == engine_ ? "one pass" : "screen");
    auto lines = read_hello_and_fox(*engine, image);
    ASSERT_TRUE(lines);

    for (const auto& line : *lines) {
      for (double v : {line.x, line.y, line.w, line.h}) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
      }
      EXPECT_GT(line.w, 0.0);
      EXPECT_GT(line.h, 0.0);
      ASSERT_TRUE(line.confidence);
      EXPECT_GT(*line.confidence, 0.5);
      EXPECT_LE(*line.confidence, 1.0);
    }
    // The first line sits near the top left, the second lower and further right: the origin is the
    // top left, and each box ends at its baseline give or take the descenders.
    const auto& a = (*lines)[0];
    const auto& b = (*lines)[1];
    EXPECT_NEAR(a.x, 100.0 / width, 0.02);
    EXPECT_NEAR(b.x, 300.0 / width, 0.02);
    EXPECT_NEAR(a.y + a.h, 150.0 / height, 0.04);
    EXPECT_NEAR(b.y + b.h, 450.0 / height, 0.04);
    EXPECT_LT(a.y + a.h, b.y);
  }
}

// Light text on a dark theme reads as dark text on a light one, whether the whole page is dark or
// only part of it, on either side.
TEST_F(OcrTesseract, ReadsLightTextOnDarkBackgrounds) {
  const int width = 1400, height = 700;
  struct Case {
    const char* name;
    int dark_from;  // rows from here on are inverted
    int dark_to;
  };
  const Case cases[] = {
      {"a dark page", 0, height},
      {"a light page with a dark panel below", height / 2, height},
      {"a dark page with a light panel below", 0, height / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CgImage image = render(width, height, {{"HELLO WORLD", 100, 150}, {"QUICK BROWN FOX", 300, 500}});
    for (int y = c.dark_from; y < c.dark_to; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) {
          std::uint8_t& v = image.bgra[std::size_t(y) * image.bytes_per_row + 4 * std::size_t(x) + k];
          v = static_cast<std::uint8_t>(255 - v);
        }
    for (Engine* engine : {engine_, screen_engine_}) {
      SCOPED_TRACE(engine == engine_ ? "one pass" : "screen");
      EXPECT_TRUE(read_hello_and_fox(*engine, image));
    }
  }
}

TEST_F(OcrTesseract, BlankImageHasNoLines) {
  const CgImage image = render(800, 400, {});
  auto lines = read(image);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(lines->empty());
}

TEST_F(OcrTesseract, MinimumHeightLeavesSmallTextOut) {
  const CgImage image = render(1400, 700, {{"LARGE LETTERS", 100, 150, 20}, {"SMALL PRINT HERE", 100, 450, 10}});
  auto both = read(image);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ(letters_upper((*both)[1].text), "SMALLPRINTHERE");
  const double large = (*both)[0].h;
  const double small = (*both)[1].h;
  ASSERT_GT(large, small * 1.5);

  auto only_large = read(image, static_cast<float>((large + small) / 2.0));
  ASSERT_TRUE(only_large);
  ASSERT_EQ(only_large->size(), 1u);
  EXPECT_EQ(letters_upper((*only_large)[0].text), "LARGELETTERS");

  // The environment reaches this thread's own engine the same way.
  std::optional<std::vector<NewTextLine>> none;
  {
    const vesk_testing::ScopedEnv height(kMinTextHeightEnv, std::to_string(std::min(0.99, large * 2)));
    none = imp::recognize(image);
  }
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(OcrTesseract, MissingLanguageDataGivesNothing) {
  auto engine = tesseract_engine("eng", "/nonexistent-tessdata");
  const CgImage image = render(400, 200, {{"HELLO", 20, 120}});
  EXPECT_FALSE(imp::recognize_with(*engine, image, kDefaultMinTextHeight));
  EXPECT_FALSE(imp::recognize_with(*engine, image, kDefaultMinTextHeight));
}

TEST(OcrTesseractImage, MalformedImageGivesNothing) {
  auto engine = tesseract_engine();
  const CgImage short_rows{100, 10, 200, std::vector<std::uint8_t>(2000)};  // rows narrower than 4 bytes a pixel
  EXPECT_FALSE(imp::recognize_with(*engine, short_rows, kDefaultMinTextHeight));
  const CgImage truncated{100, 10, 400, std::vector<std::uint8_t>(1000)};
  EXPECT_FALSE(imp::recognize_with(*engine, truncated, kDefaultMinTextHeight));
  const CgImage empty{};
  EXPECT_FALSE(imp::recognize_with(*engine, empty, kDefaultMinTextHeight));
}

// The threads of this process now; a team that OpenMP starts stays parked beside the thread that
// started it, so a recognition that ran with a team leaves its threads behind.
std::size_t process_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

const std::vector<TextAt> kScreenLines = {{"HELLO WORLD", 40, 120}, {"QUICK BROWN FOX", 40, 300}, {"JUMPS OVER", 40, 480}};

// One recognition runs on the thread that asks for it and on no other, and leaves that thread's
// OpenMP setting as it found it.
TEST(OcrTesseractThreads, RecognitionRunsOnTheCallingThreadAlone) {
  const CgImage image = render(800, 600, kScreenLines);
  auto engine = tesseract_engine("eng");  // made here, run on another thread
  std::optional<std::vector<NewTextLine>> lines;
  std::size_t before = 0, after = 0;
  int levels_before = 0, levels_after = 0;
  std::thread recogniser([&] {
    levels_before = omp_get_max_active_levels();
    before = process_threads();
    for (int run = 0; run < 2; ++run) lines = imp::recognize_with(*engine, image, kDefaultMinTextHeight);
    after = process_threads();
    levels_after = omp_get_max_active_levels();
  });
  recogniser.join();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ(after, before) << "recognition started threads of its own";
  EXPECT_EQ(levels_after, levels_before);
}

// Recognitions on several threads at once start no team either: each runs on its own thread.
TEST(OcrTesseractThreads, ConcurrentRecognitionsStartNoTeams) {
  constexpr std::ptrdiff_t kThreads = 3;
  const CgImage image = render(800, 600, kScreenLines);
  std::latch recognised(kThreads);
  std::latch release(1);
  std::vector<std::optional<std::vector<NewTextLine>>> results(kThreads);
  const std::size_t before = process_threads();
  std::vector<std::thread> threads;
  for (std::ptrdiff_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto engine = tesseract_engine("eng");
      results[i] = imp::recognize_with(*engine, image, kDefaultMinTextHeight);
      recognised.count_down();
      release.wait();  // the thread and anything it started stay until counted
    });
  }
  recognised.wait();
  const std::size_t during = process_threads();
  release.count_down();
  for (auto& t : threads) t.join();
  EXPECT_EQ(during, before + kThreads) << "recognitions started threads of their own";
  for (const auto& lines : results) {
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 3u);
  }
}

}  // namespace
}  // namespace vesk_capture::ocr
