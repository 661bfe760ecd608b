#include "vesk_capture/change.h"

namespace vesk_capture::change::imp {

std::optional<std::uint64_t> hash_pixels(const stream::imp::PixelBuffer& buffer) {
  const std::uint8_t* base = buffer.base_address();
  const std::uint64_t width = buffer.width();
  const std::uint64_t height = buffer.height();
  const std::size_t stride = buffer.bytes_per_row();
  if (base == nullptr || stride < 4 * width || width < 8 || height < 8) return std::nullopt;

  // 64 pixels at the centres of a 16 × 16 subdivision: enough to tell screens apart, and an
  // unchanged screen costs a handful of reads instead of the whole frame.
  std::array<std::uint8_t, 64> luma{};
  for (unsigned i = 0; i < 8; ++i) {
    const std::uint64_t y = height * (2 * i + 1) / 16;
    for (unsigned j = 0; j < 8; ++j) {
      const std::uint64_t x = width * (2 * j + 1) / 16;
      luma[i * 8 + j] = stream::imp::luma(base + y * stride + 4 * x);
    }
  }
  return average_hash(luma);
}

std::optional<std::uint64_t> hash_pixels(const stream::imp::FrameImage& image) {
  if (!image.buffer()) return std::nullopt;
  return hash_pixels(*image.buffer());
}

}  // namespace vesk_capture::change::imp
