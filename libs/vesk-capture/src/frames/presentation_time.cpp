#include "vesk_capture/frame_sample.h"

#include <limits>

namespace vesk_capture::stream::imp {

std::int64_t PresentationTime::nanoseconds() const {
  if (timescale == 0) return 0;
  // 128-bit intermediate: value × 1e9 overflows 64 bits for times past about 292 years in ns.
  const __int128 ns = static_cast<__int128>(value) * 1'000'000'000 / timescale;
  constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
  constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
  if (ns < lo) return std::numeric_limits<std::int64_t>::min();
  if (ns > hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(ns);
}

}  // namespace vesk_capture::stream::imp
