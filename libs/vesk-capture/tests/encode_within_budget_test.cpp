// Encoding of kept frames within the byte budget: the JPEG quality search, what the guess carries
// from one frame to the next, and the HEIC ladder when JPEG cannot be written.

#include <turbojpeg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encode_images.h"
#include "vesk_capture/encode.h"

namespace vesk_capture::encode::imp {
namespace {

using stream::imp::CgImage;

constexpr std::size_t kBudget = 100'000;

// A JPEG stand-in whose length follows `size_at` and that records the qualities asked for.
struct SizedJpeg {
  std::function<double(double)> size_at;
  std::vector<double> asked = {};
  std::vector<std::string> heic = {};

  Codecs codecs() {
    return Codecs{
        [this](const CgImage&, double q) -> std::optional<std::vector<std::uint8_t>> {
          heic.push_back(std::to_string(q).substr(0, 4));
          return std::vector<std::uint8_t>(10, 1);
        },
        [this](const CgImage&, double q) -> std::optional<std::vector<std::uint8_t>> {
          asked.push_back(q);
          return std::vector<std::uint8_t>(static_cast<std::size_t>(size_at(q)), 3);
        },
    };
  }
};

CgImage grey(std::uint32_t w, std::uint32_t h) {
  return CgImage{w, h, 4 * std::size_t{w}, std::vector<std::uint8_t>(4 * std::size_t{w} * h, 128)};
}

// Screens whose sizes grow with quality in different ways: the result fits the budget whenever the
// floor quality does, at the highest quality tried that fits, within the attempts allowed, and it
// is never a quality that was not tried.
TEST(EncodeWithinBudget, FindsAFittingQualityForScreensOfEveryKind) {
  struct Case {
    const char* name;
    std::function<double(double)> size_at;
  };
  const Case cases[] = {
      {"fits at the start", [](double) { return 20'000.0; }},
      {"just over at the start", [](double q) { return kBudget * (0.8 + q / 2); }},
      {"as the model says", [](double q) { return 160'000 * (0.375 + q) / (0.375 + 0.62); }},
      {"steeper than the model", [](double q) { return 40'000 + 300'000 * q * q; }},
      {"flatter than the model", [](double q) { return 90'000 + 30'000 * q; }},
      {"a jump in the middle", [](double q) { return q < 0.4 ? 90'000.0 : 150'000.0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SizedJpeg jpeg{c.size_at};
    JpegQualityGuess guess;
    auto out = encode_within_budget(grey(2400, 1200), 2400, 1200, 2000, kBudget, guess, jpeg.codecs());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->jpeg);
    EXPECT_EQ(out->width, 2000u);
    EXPECT_EQ(out->height, 1000u);
    EXPECT_LE(out->bytes.size(), kBudget);
    ASSERT_FALSE(jpeg.asked.empty());
    EXPECT_LE(jpeg.asked.size(), static_cast<std::size_t>(kJpegAttempts));
    EXPECT_DOUBLE_EQ(jpeg.asked.front(), kJpegQuality);
    double best_fit = 0;
    for (double q : jpeg.asked) {
      EXPECT_GE(q, kJpegFloorQuality);
      EXPECT_LE(q, kJpegQuality);
      if (c.size_at(q) <= kBudget) best_fit = std::max(best_fit, q);
    }
    EXPECT_EQ(out->bytes.size(), static_cast<std::size_t>(c.size_at(best_fit)));
    EXPECT_TRUE(jpeg.heic.empty());
  }
}

// The quality found for one frame is where the next like it starts: one attempt, not a search.
TEST(EncodeWithinBudget, TheNextFrameStartsWhereTheLastOneFitted) {
  SizedJpeg jpeg{[](double q) { return 160'000 * (0.375 + q) / (0.375 + 0.62); }};
  JpegQualityGuess guess;
  auto first = encode_within_budget(grey(800, 600), 800, 600, 2000, kBudget, guess, jpeg.codecs());
  ASSERT_TRUE(first);
  double found = 0;
  for (double q : jpeg.asked)
    if (static_cast<std::size_t>(jpeg.size_at(q)) == first->bytes.size()) found = q;
  EXPECT_LT(guess.start(), kJpegQuality);
  jpeg.asked.clear();
  auto again = encode_within_budget(grey(800, 600), 800, 600, 2000, kBudget, guess, jpeg.codecs());
  ASSERT_TRUE(again);
  EXPECT_LE(again->bytes.size(), kBudget);
  EXPECT_EQ(jpeg.asked.size(), 1u);
  EXPECT_DOUBLE_EQ(jpeg.asked.front(), found);

  // A frame with room to spare lets the one after start higher, never above the JPEG quality.
  SizedJpeg small{[](double) { return 1'000.0; }};
  for (int i = 0; i < 20; ++i) encode_within_budget(grey(800, 600), 800, 600, 2000, kBudget, guess, small.codecs());
  EXPECT_DOUBLE_EQ(guess.start(), kJpegQuality);
}

TEST(EncodeWithinBudget, WhenEvenTheFloorIsOverTheFloorStands) {
  SizedJpeg jpeg{[](double q) { return 500'000 + 100'000 * q; }};
  JpegQualityGuess guess;
  auto out = encode_within_budget(grey(640, 480), 640, 480, 2000, kBudget, guess, jpeg.codecs());
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->jpeg);
  EXPECT_DOUBLE_EQ(jpeg.asked.back(), kJpegFloorQuality);
  EXPECT_EQ(out->bytes.size(), static_cast<std::size_t>(500'000 + 100'000 * kJpegFloorQuality));
  EXPECT_LE(jpeg.asked.size(), static_cast<std::size_t>(kJpegAttempts));
}

TEST(EncodeWithinBudget, HeicLadderOnlyWhenJpegCannotBeWritten) {
  std::vector<std::string> heic;
  const Codecs no_jpeg{
      [&](const CgImage& img, double q) -> std::optional<std::vector<std::uint8_t>> {
        heic.push_back(std::to_string(q).substr(0, 4) + " " + std::to_string(img.width));
        return std::vector<std::uint8_t>(10, 1);
      },
      [](const CgImage&, double) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; },
  };
  JpegQualityGuess guess;
  auto out = encode_within_budget(grey(3000, 1500), 3000, 1500, 2000, kBudget, guess, no_jpeg);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->jpeg);
  EXPECT_EQ(out->width, 2000u);
  EXPECT_EQ(out->height, 1000u);
  EXPECT_EQ(heic, (std::vector<std::string>{"0.62 2000"}));
  EXPECT_DOUBLE_EQ(guess.start(), kJpegQuality);  // nothing learnt from a frame JPEG did not write

  EXPECT_FALSE(encode_within_budget(CgImage{}, 0, 0, 2000, kBudget, guess, no_jpeg));
}

// With the real encoder: a dense screen comes out within the budget, as a JPEG of the scaled size,
// and a light one at the full JPEG quality.
TEST(EncodeWithinBudget, RealScreensFitTheBudget) {
  struct Case {
    const char* name;
    CgImage image;
    bool full_quality;
  };
  CgImage light = test_images::desktop(1280, 800, 3);
  // A quiet screen: the window of text is an empty one.
  for (std::uint32_t y = 0; y < light.height; ++y)
    for (std::uint32_t x = light.width / 2; x < light.width; ++x)
      for (int c = 0; c < 3; ++c) light.bgra[y * light.bytes_per_row + 4 * x + c] = 40;
  const Case cases[] = {
      {"dense", test_images::desktop(1280, 800, 3), false},
      {"light", std::move(light), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JpegQualityGuess guess;
    auto out = encode_within_budget(c.image, c.image.width, c.image.height, kFrameMaxSide, kFrameByteBudget, guess);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->jpeg);
    EXPECT_LE(out->bytes.size(), kFrameByteBudget);
    EXPECT_EQ(guess.start() == kJpegQuality, c.full_quality);
    std::unique_ptr<void, decltype(&tjDestroy)> dec(tjInitDecompress(), tjDestroy);
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    ASSERT_EQ(tjDecompressHeader3(dec.get(), out->bytes.data(), out->bytes.size(), &w, &h, &subsamp, &colorspace), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(w), out->width);
    EXPECT_EQ(static_cast<std::uint32_t>(h), out->height);
  }
}

}  // namespace
}  // namespace vesk_capture::encode::imp
