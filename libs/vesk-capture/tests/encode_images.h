#pragma once
// Pictures for the encoding tests.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "vesk_capture/frame_image.h"

namespace vesk_capture::encode::imp::test_images {

// A desktop-like picture: a light background, a dark window with lines of "text", and a saturated
// red panel in the top-left quarter, so colour order and position can be checked after decoding.
// `padding` extra bytes end each row.
inline stream::imp::CgImage desktop(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1,
                                    std::size_t padding = 0) {
  const std::size_t stride = 4 * std::size_t{w} + padding;
  stream::imp::CgImage img{w, h, stride, std::vector<std::uint8_t>(stride * h, 0x5a)};
  std::mt19937 rng(seed);
  auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::uint8_t* p = &img.bgra[y * img.bytes_per_row + 4 * x];
    p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
  };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      if (x < w / 4 && y < h / 4) {
        put(x, y, 20, 20, 230);  // red panel
      } else if (x > w / 3 && y > h / 3) {
        // window with text rows: runs of light glyph pixels on dark grey
        const bool text = (y / 3) % 6 < 3 && (rng() % 3 == 0);
        text ? put(x, y, 220, 220, 220) : put(x, y, 40, 40, 40);
      } else {
        put(x, y, 235, 232, 228);
      }
    }
  return img;
}

}  // namespace vesk_capture::encode::imp::test_images
