#include "vesk_capture/encode.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk_capture::encode::imp {
namespace {

using stream::imp::CgImage;

TEST(EncodeTargetSize, ScalesTheLongestSideDownToTheMaximum) {
  struct Case {
    std::uint32_t w, h, max_side, want_w, want_h;
  };
  const std::vector<Case> cases = {
      {3024, 1964, 2000, 2000, 1299},
      {1964, 3024, 2000, 1299, 2000},
      {2560, 1440, 2000, 2000, 1125},
      {1000, 500, 2000, 1000, 500},   // already small enough
      {2000, 2000, 2000, 2000, 2000},  // exactly the maximum
      {4, 3, 2, 2, 2},                 // 1.5 rounds away from zero
      {4, 1, 2, 2, 1},                 // 0.5 as well
      {5000, 1, 2000, 2000, 1},        // 0.4 would round to 0: raised to 1
      {1, 5000, 2000, 1, 2000},
  };
  for (const auto& c : cases) {
    auto [w, h] = target_size(c.w, c.h, c.max_side);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h << " max " << c.max_side;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h << " max " << c.max_side;
  }
}

CgImage gray_row(std::vector<std::uint8_t> values) {
  CgImage img{static_cast<std::uint32_t>(values.size()), 1, 4 * values.size(), {}};
  for (auto v : values) img.bgra.insert(img.bgra.end(), {v, v, v, 255});
  return img;
}

std::vector<std::uint8_t> blue_channel(const CgImage& img) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) out.push_back(img.bgra[y * img.bytes_per_row + 4 * x]);
  return out;
}

TEST(EncodeScale, EachOutputPixelAveragesTheAreaItCovers) {
  // Halving: pairs are averaged (127.5 rounds up).
  EXPECT_EQ(blue_channel(*scale_image(gray_row({0, 255, 0, 255}), 2, 1)),
            (std::vector<std::uint8_t>{128, 128}));
  // Three into two: each output covers one and a half inputs.
  EXPECT_EQ(blue_channel(*scale_image(gray_row({0, 255, 0}), 2, 1)), (std::vector<std::uint8_t>{85, 85}));
  EXPECT_EQ(blue_channel(*scale_image(gray_row({30, 90, 150}), 2, 1)), (std::vector<std::uint8_t>{50, 130}));
  // Both directions: a 2 × 2 block becomes its mean.
  CgImage block{2, 2, 8, {10, 20, 30, 255, 30, 40, 50, 255, 50, 60, 70, 255, 70, 80, 90, 255}};
  auto one = scale_image(block, 1, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->bgra, (std::vector<std::uint8_t>{40, 50, 60, 255}));
}

TEST(EncodeScale, UniformStaysUniformAtAwkwardRatios) {
  const std::uint32_t w = 3024, h = 1964;
  CgImage img{w, h, 4 * w, {}};
  img.bgra.resize(img.bytes_per_row * h);
  for (std::size_t i = 0; i < img.bgra.size(); i += 4) {
    img.bgra[i] = 12;
    img.bgra[i + 1] = 200;
    img.bgra[i + 2] = 77;
    img.bgra[i + 3] = 255;
  }
  auto out = scale_image(img, 2000, 1299);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->bgra.size(), std::size_t{2000} * 1299 * 4);
  for (std::size_t i = 0; i < out->bgra.size(); i += 4) {
    ASSERT_EQ(out->bgra[i], 12) << i;
    ASSERT_EQ(out->bgra[i + 1], 200) << i;
    ASSERT_EQ(out->bgra[i + 2], 77) << i;
    ASSERT_EQ(out->bgra[i + 3], 255) << i;
  }
}

TEST(EncodeScale, SameSizeIsACopyWithoutRowPadding) {
  CgImage padded{2, 2, 12, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0}};
  auto out = scale_image(padded, 2, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes_per_row, 8u);
  EXPECT_EQ(out->bgra, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(EncodeScale, RefusesImagesItCannotRead) {
  EXPECT_FALSE(scale_image(CgImage{}, 1, 1));
  EXPECT_FALSE(scale_image(gray_row({1, 2}), 0, 1));
  EXPECT_FALSE(scale_image(CgImage{4, 1, 8, std::vector<std::uint8_t>(8)}, 2, 1));    // short rows
  EXPECT_FALSE(scale_image(CgImage{2, 2, 8, std::vector<std::uint8_t>(12)}, 1, 1));   // short memory
}

}  // namespace
}  // namespace vesk_capture::encode::imp
