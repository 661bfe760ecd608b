#include <algorithm>

#include "vesk_capture/streams_black_out.h"

namespace vesk_capture::stream::imp {

void black_out(std::vector<std::uint8_t>& bgra, std::uint32_t width, std::uint32_t height, std::size_t bytes_per_row,
               std::span<const vesk_platform::x11::PixelRect> rects) {
  if (bytes_per_row < std::size_t{4} * width || bgra.size() / std::max<std::size_t>(bytes_per_row, 1) < height) return;
  for (const auto& r : rects) {
    const std::int64_t left = std::max<std::int64_t>(r.x, 0);
    const std::int64_t top = std::max<std::int64_t>(r.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{r.x} + r.width, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{r.y} + r.height, height);
    if (right <= left || bottom <= top) continue;
    for (std::int64_t y = top; y < bottom; ++y) {
      std::uint8_t* px = bgra.data() + static_cast<std::size_t>(y) * bytes_per_row + static_cast<std::size_t>(left) * 4;
      for (std::int64_t x = left; x < right; ++x, px += 4) {
        px[0] = 0;
        px[1] = 0;
        px[2] = 0;
        px[3] = 0xFF;
      }
    }
  }
}

}  // namespace vesk_capture::stream::imp
