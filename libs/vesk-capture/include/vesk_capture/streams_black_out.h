#pragma once
// Blacking out windows in a grabbed frame: X11 cannot leave windows out of a grab, so their
// pixels are overwritten before the frame leaves the capture layer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vesk_platform/x11_rect.h"

namespace vesk_capture::stream::imp {

// Sets every pixel of `bgra` (width × height, rows bytes_per_row apart) inside any of the
// rectangles to opaque black. Rectangles are clipped to the frame.
void black_out(std::vector<std::uint8_t>& bgra, std::uint32_t width, std::uint32_t height, std::size_t bytes_per_row,
               std::span<const vesk_platform::x11::PixelRect> rects);

}  // namespace vesk_capture::stream::imp
