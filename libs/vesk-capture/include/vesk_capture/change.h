#pragma once
// Change detection: decides cheaply whether a frame shows enough that is new to be kept. It uses
// the capture layer's hints (status, dirty area), a 64-bit average hash of 8 × 8 luma samples and a
// floor: an unchanged screen is still kept once per interval.

#include "vesk_capture/frame.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace vesk_capture::change {

// Bit k (k = row × 8 + column, row 0 at the top) is set when sample k is at least the mean, the
// mean being the sum of the 64 samples divided by 64 with the remainder dropped.
std::uint64_t average_hash(const std::array<std::uint8_t, 64>& luma);

namespace imp {

// Average hash of 64 luma samples taken at the centres of a 16 × 16 grid; none when the buffer has
// no memory, rows shorter than four bytes per pixel, or is smaller than 8 × 8.
std::optional<std::uint64_t> hash_pixels(const stream::imp::PixelBuffer& buffer);
std::optional<std::uint64_t> hash_pixels(const stream::imp::FrameImage& image);

}  // namespace imp

// Per display; the default-constructed detector carries the defaults the daemon uses.
struct Detector {
  bool has_hash = false;
  std::uint64_t last_hash = 0;
  std::int64_t last_kept_ms = std::numeric_limits<std::int64_t>::min();
  std::int64_t min_interval_ms = 120000;
  double min_dirty_fraction = 0.015625;  // 1/64
  std::uint32_t hamming_threshold = 5;

  // Keep (true) or skip (false). Only a kept frame changes the detector. The dirty-area test comes
  // first and needs no pixels, so a frame rejected by it costs no pixel read.
  bool should_keep(const stream::Frame& frame, std::int64_t now_ms);
};

}  // namespace vesk_capture::change
