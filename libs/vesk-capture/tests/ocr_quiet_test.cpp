// The recognition library writes nothing of its own on standard error, where the daemon's log lines
// go: its messages reach the log facade instead.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ocr_images.h"
#include "vesk_capture/ocr.h"
#include "vesk_base/log.h"
#include "vesk_capture/ocr_tesseract.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_capture::ocr {
namespace {

using stream::imp::CgImage;

// What is written on descriptor 2 while `work` runs.
template <class F>
std::string stderr_of(F&& work) {
  std::fflush(stderr);
  vesk_testing::TempDir dir("vesk-ocr-quiet");
  const std::string path = (dir.path() / "stderr").string();
  std::FILE* sink = std::fopen(path.c_str(), "w+");
  EXPECT_NE(sink, nullptr);
  if (sink == nullptr) return {};
  const int saved = ::dup(2);
  ::dup2(::fileno(sink), 2);
  work();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string out;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(sink);
  return out;
}

// Text cut by the image's edges (as the rows read again of a frame are) and pictures at the edges
// are read without a word on standard error; Leptonica's complaints go to the log.
TEST(OcrQuiet, NothingIsWrittenOnStandardError) {
  auto engine = screen_engine();
  const CgImage full = test_images::render(600, 120, {{"HELLO WORLD", 2, 70}, {"QUICK FOX", 300, 110}});
  std::vector<CgImage> images;
  for (std::uint32_t top : {0u, 30u, 45u, 55u}) {
    for (std::uint32_t rows : {12u, 20u, 40u}) {
      if (top + rows > full.height) continue;
      CgImage cut{full.width, rows, full.bytes_per_row,
                  std::vector<std::uint8_t>(full.bgra.begin() + top * full.bytes_per_row,
                                            full.bgra.begin() + (top + rows) * full.bytes_per_row)};
      images.push_back(std::move(cut));
    }
  }
  images.push_back(full);
  // Pictures beside text, inside the image and cut by its edges: Tesseract looks for the picture's
  // bounds and asks Leptonica about boxes beyond the image.
  for (const auto& [x0, y0, w, h] : {std::array<std::uint32_t, 4>{400, 300, 300, 200}, {0, 0, 260, 240},
                                     {540, 560, 260, 240}, {300, 0, 200, 600}}) {
    CgImage picture = test_images::render(800, 600, {{"HELLO WORLD", 40, 100}, {"QUICK BROWN FOX", 40, 500}});
    std::mt19937 rng(7);
    for (std::uint32_t y = y0; y < y0 + h; ++y)
      for (std::uint32_t x = x0; x < x0 + w; ++x) {
        const auto v = static_cast<std::uint8_t>((x / 7 + y / 5) % 2 ? rng() % 256 : (x * y) % 256);
        for (int k = 0; k < 3; ++k) picture.bgra[y * picture.bytes_per_row + 4 * x + k] = v;
      }
    images.push_back(std::move(picture));
  }
  vesk_base::log::Capture log;
  const std::string written = stderr_of([&] {
    for (const CgImage& image : images) imp::recognize_with(*engine, image, kDefaultMinTextHeight);
    // What Tesseract asks of Leptonica about a picture's bounds at the edge of a screen.
    std::unique_ptr<BOX, decltype([](BOX* b) { boxDestroy(&b); })> outside(boxCreate(500, 500, 10, 10));
    std::unique_ptr<BOX, decltype([](BOX* b) { boxDestroy(&b); })> clipped(boxClipToRectangle(outside.get(), 100, 100));
    EXPECT_EQ(clipped, nullptr);
  });
  EXPECT_EQ(written, "");
  const auto records = log.records();
  const bool routed = std::any_of(records.begin(), records.end(), [](const auto& r) {
    const std::string* text = r.field("text");
    return r.level == vesk_base::log::Level::debug && text != nullptr && *text == "Error in boxClipToRectangle: box outside rectangle";
  });
  EXPECT_TRUE(routed);
}

}  // namespace
}  // namespace vesk_capture::ocr
