#include "vesk_capture/change.h"

#include <bit>

namespace vesk_capture::change {
namespace {

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

bool Detector::should_keep(const stream::Frame& frame, std::int64_t now_ms) {
  // Dirty rectangles too small to matter: skipped whenever they come, before any pixel is read.
  const double area = static_cast<double>(frame.width) * static_cast<double>(frame.height);
  if (area > 0 && frame.dirty_area) {
    const double ratio = *frame.dirty_area / area;
    if (!(ratio >= min_dirty_fraction)) return false;  // a NaN ratio skips too
  }

  if (frame.status > stream::kStatusIdle) return false;  // blank, suspended or unknown

  const std::int64_t elapsed = saturating_sub(now_ms, last_kept_ms);
  const bool recent = elapsed < min_interval_ms;
  if (frame.status == stream::kStatusIdle && recent) return false;

  // The hash is only needed from here on, so frames refused above cost no pixel read.
  if (const auto hash = imp::hash_pixels(frame.image)) {
    if (has_hash) {
      if (recent && static_cast<std::uint32_t>(std::popcount(*hash ^ last_hash)) < hamming_threshold)
        return false;
    } else {
      has_hash = true;
    }
    last_hash = *hash;
  }

  last_kept_ms = now_ms;
  return true;
}

}  // namespace vesk_capture::change
