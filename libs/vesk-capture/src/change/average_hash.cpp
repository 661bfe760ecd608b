#include "vesk_capture/change.h"

namespace vesk_capture::change {

std::uint64_t average_hash(const std::array<std::uint8_t, 64>& luma) {
  unsigned sum = 0;
  for (std::uint8_t v : luma) sum += v;
  const unsigned mean = sum / 64;
  std::uint64_t hash = 0;
  for (unsigned k = 0; k < 64; ++k)
    if (luma[k] >= mean) hash |= std::uint64_t{1} << k;
  return hash;
}

}  // namespace vesk_capture::change
