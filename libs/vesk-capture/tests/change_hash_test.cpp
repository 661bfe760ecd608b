#include "vesk_capture/change.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vesk_capture::change {
namespace {

using stream::imp::PixelBuffer;

TEST(AverageHash, UniformSamplesSetEveryBit) {
  std::array<std::uint8_t, 64> luma;
  for (std::uint8_t v : {0, 1, 128, 255}) {
    luma.fill(v);
    EXPECT_EQ(average_hash(luma), ~std::uint64_t{0}) << int(v);
  }
}

TEST(AverageHash, BitKIsSampleKAgainstTheTruncatedMean) {
  std::array<std::uint8_t, 64> luma;
  for (unsigned k = 0; k < 64; ++k) luma[k] = static_cast<std::uint8_t>(4 * k);
  // mean 126: samples 32..63 (128 and up) are set, the high half.
  EXPECT_EQ(average_hash(luma), 0xFFFF'FFFF'0000'0000ull);

  // 32 zeros and 32 ones: the mean 0.5 truncates to 0, so every sample is at least the mean.
  for (unsigned k = 0; k < 64; ++k) luma[k] = k % 2;
  EXPECT_EQ(average_hash(luma), ~std::uint64_t{0});
}

// A BGRA image of noise in which the 64 sample pixels carry a chosen pattern: the hash sees only
// those pixels.
std::shared_ptr<const PixelBuffer> noise_with_samples(std::uint32_t w, std::uint32_t h,
                                                      std::size_t stride,
                                                      const std::array<std::array<std::uint8_t, 4>, 64>& samples) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> bytes(stride * h);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  for (unsigned i = 0; i < 8; ++i)
    for (unsigned j = 0; j < 8; ++j) {
      const std::size_t y = std::size_t{h} * (2 * i + 1) / 16, x = std::size_t{w} * (2 * j + 1) / 16;
      std::copy_n(samples[i * 8 + j].data(), 4, &bytes[y * stride + 4 * x]);
    }
  return PixelBuffer::create(w, h, stride, std::move(bytes));
}

TEST(HashPixels, ReadsTheSixtyFourCentreSamplesInBgraOrder) {
  // Red samples (luma 76) on the odd bits, blue ones (luma 28) on the even bits: the mean is 52, so
  // exactly the red bits are set. Reading the bytes as RGBA would set the even bits instead.
  std::array<std::array<std::uint8_t, 4>, 64> samples;
  std::mt19937 rng(7);
  for (unsigned k = 0; k < 64; ++k) {
    const auto alpha = static_cast<std::uint8_t>(rng());  // alpha never counts
    samples[k] = k % 2 ? std::array<std::uint8_t, 4>{0, 0, 255, alpha}
                       : std::array<std::uint8_t, 4>{255, 0, 0, alpha};
  }
  for (auto [w, h, pad] : std::vector<std::tuple<std::uint32_t, std::uint32_t, std::size_t>>{
           {8, 8, 0}, {1001, 767, 12}, {2560, 1440, 0}, {9, 4000, 4}}) {
    auto buffer = noise_with_samples(w, h, 4 * w + pad, samples);
    EXPECT_EQ(imp::hash_pixels(*buffer), 0xAAAA'AAAA'AAAA'AAAAull) << w << "x" << h;
  }
}

TEST(HashPixels, LumaWeightsGreenMost) {
  // Green alone (luma 149) against red alone (76) and white: green and white are above the mean.
  std::array<std::array<std::uint8_t, 4>, 64> samples;
  for (unsigned k = 0; k < 64; ++k)
    samples[k] = k < 32 ? std::array<std::uint8_t, 4>{0, 255, 0, 255}
                        : std::array<std::uint8_t, 4>{0, 0, 255, 255};
  samples[63] = {255, 255, 255, 255};
  EXPECT_EQ(imp::hash_pixels(*noise_with_samples(64, 64, 256, samples)),
            0x8000'0000'FFFF'FFFFull);
}

TEST(HashPixels, NoHashForSmallOrShortRowedBuffers) {
  auto uniform = [](std::uint32_t w, std::uint32_t h, std::size_t stride) {
    return PixelBuffer::create(w, h, stride, std::vector<std::uint8_t>(stride * h, 200));
  };
  EXPECT_FALSE(imp::hash_pixels(*uniform(7, 100, 28)));
  EXPECT_FALSE(imp::hash_pixels(*uniform(100, 7, 400)));
  EXPECT_FALSE(imp::hash_pixels(*uniform(100, 100, 399)));
  EXPECT_FALSE(imp::hash_pixels(*PixelBuffer::create(0, 0, 0, {})));
  EXPECT_EQ(imp::hash_pixels(*uniform(8, 8, 32)), ~std::uint64_t{0});
}

}  // namespace
}  // namespace vesk_capture::change
