// Blacking out rectangles of a frame, clipped to it.

#include <gtest/gtest.h>

#include <vector>

#include "vesk_capture/streams_black_out.h"

namespace vesk_capture::stream::imp {
namespace {

using vesk_platform::x11::PixelRect;

TEST(BlackOut, OnlyInsideTheRectanglesClippedToTheFrame) {
  constexpr std::uint32_t w = 6, h = 4;
  constexpr std::size_t row = 4 * w + 8;  // padded rows keep their padding
  std::vector<std::uint8_t> px(row * h, 0x7F);
  const std::vector<PixelRect> rects = {{-2, -2, 4, 3}, {5, 3, 10, 10}, {100, 100, 5, 5}};
  black_out(px, w, h, row, rects);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[y * row + 4 * x];
      const bool inside = (x < 2 && y < 1) || (x == 5 && y == 3);
      if (inside) {
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        EXPECT_EQ(p[3], 0xFF);
      } else {
        EXPECT_EQ(p[0], 0x7F) << x << "," << y;
      }
    }
    for (std::size_t pad = 4 * w; pad < row; ++pad) EXPECT_EQ(px[y * row + pad], 0x7F);
  }
}

}  // namespace
}  // namespace vesk_capture::stream::imp
