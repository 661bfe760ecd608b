#include "vesk_capture/frame_image.h"

#include <algorithm>

namespace vesk_capture::stream::imp {

std::optional<CgImage> FrameImage::to_cg_image() const {
  if (!buffer_ || buffer_->base_address() == nullptr) return std::nullopt;
  const std::uint32_t width = buffer_->width();
  const std::uint32_t height = buffer_->height();
  const std::size_t row_bytes = std::size_t{4} * width;
  if (width == 0 || height == 0 || buffer_->bytes_per_row() < row_bytes) return std::nullopt;

  // A tight copy: the image outlives the capture layer's buffer and carries no row padding.
  CgImage image{width, height, row_bytes, std::vector<std::uint8_t>(row_bytes * height)};
  const std::uint8_t* src = buffer_->base_address();
  for (std::uint32_t y = 0; y < height; ++y)
    std::copy_n(src + y * buffer_->bytes_per_row(), row_bytes, image.bgra.data() + y * row_bytes);
  return image;
}

}  // namespace vesk_capture::stream::imp
