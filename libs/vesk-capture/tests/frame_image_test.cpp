#include "vesk_capture/frame_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk_capture::stream::imp {
namespace {

TEST(PixelBuffer, RefusesMemoryThatCannotHoldItsRows) {
  EXPECT_EQ(PixelBuffer::create(4, 4, 16, std::vector<std::uint8_t>(63)), nullptr);
  EXPECT_NE(PixelBuffer::create(4, 4, 16, std::vector<std::uint8_t>(64)), nullptr);
  // Short rows are representable (readers refuse them), a zero-sized buffer too.
  EXPECT_NE(PixelBuffer::create(4, 4, 8, std::vector<std::uint8_t>(32)), nullptr);
  auto empty = PixelBuffer::create(0, 0, 0, {});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->base_address(), nullptr);
}

TEST(FrameImage, CopyDropsRowPaddingAndKeepsPixels) {
  // 3 × 2 pixels with 4 bytes of padding per row; every byte distinct.
  constexpr std::size_t stride = 16;
  std::vector<std::uint8_t> bytes(stride * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  FrameImage image(PixelBuffer::create(3, 2, stride, bytes));
  auto copy = image.to_cg_image();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->width, 3u);
  EXPECT_EQ(copy->height, 2u);
  EXPECT_EQ(copy->bytes_per_row, 12u);
  ASSERT_EQ(copy->bgra.size(), 24u);
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(copy->bgra[y * 12 + i], bytes[y * stride + i]);
}

TEST(FrameImage, NoImageFromUnreadableBuffers) {
  EXPECT_FALSE(FrameImage(PixelBuffer::create(4, 4, 8, std::vector<std::uint8_t>(32))).to_cg_image());
  EXPECT_FALSE(FrameImage(PixelBuffer::create(0, 0, 0, {})).to_cg_image());
  FrameImage moved(PixelBuffer::create(1, 1, 4, std::vector<std::uint8_t>(4)));
  FrameImage taker(std::move(moved));
  EXPECT_TRUE(taker.to_cg_image());
  EXPECT_FALSE(moved.to_cg_image());  // NOLINT(bugprone-use-after-move): moved-from has no pixels
}

}  // namespace
}  // namespace vesk_capture::stream::imp
