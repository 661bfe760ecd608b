// The size a frame is drawn at before encoding.

#include "vesk_capture/encode.h"

#include <algorithm>
#include <cmath>

namespace vesk_capture::encode::imp {

std::pair<std::uint32_t, std::uint32_t> target_size(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t max_side) {
  const std::uint32_t longest = std::max(width, height);
  std::uint32_t w = width;
  std::uint32_t h = height;
  if (max_side < longest) {
    const double factor = static_cast<double>(max_side) / static_cast<double>(longest);
    // std::round takes halves away from zero; both results are at most the original sides.
    w = static_cast<std::uint32_t>(std::round(factor * width));
    h = static_cast<std::uint32_t>(std::round(factor * height));
  }
  return {std::max<std::uint32_t>(w, 1), std::max<std::uint32_t>(h, 1)};
}

}  // namespace vesk_capture::encode::imp
