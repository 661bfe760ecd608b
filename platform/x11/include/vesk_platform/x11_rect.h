#pragma once
// A rectangle of whole pixels in X coordinates (origin top left).

#include <cstdint>

namespace vesk_platform::x11 {

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace vesk_platform::x11
