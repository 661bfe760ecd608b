#pragma once
// One captured screen sample on its way from a display's stream to the daemon's frame pipeline.

#include "vesk_capture/frame_image.h"

#include <cstdint>
#include <optional>

namespace vesk_capture::stream {

// Frame status values as the capture layer reports them.
inline constexpr std::uint8_t kStatusComplete = 0;
inline constexpr std::uint8_t kStatusIdle = 1;
inline constexpr std::uint8_t kStatusBlank = 2;
inline constexpr std::uint8_t kStatusOther = 3;  // suspended, or anything unknown

struct Frame {
  std::uint32_t display_id = 0;
  std::uint32_t width = 0;   // never 0 for a frame from a stream
  std::uint32_t height = 0;  // never 0 for a frame from a stream
  std::int64_t pts_ns = 0;   // presentation time, monotonic clock
  std::uint8_t status = kStatusComplete;
  std::optional<double> dirty_area;  // none: the sample said nothing about what changed
  imp::FrameImage image;
};

}  // namespace vesk_capture::stream
