#include "vesk_capture/frame_image.h"

#include <utility>

namespace vesk_capture::stream::imp {

PixelBuffer::PixelBuffer(std::uint32_t width, std::uint32_t height, std::size_t bytes_per_row,
                         std::vector<std::uint8_t> bytes)
    : width_(width), height_(height), bytes_per_row_(bytes_per_row), bytes_(std::move(bytes)) {}

std::shared_ptr<const PixelBuffer> PixelBuffer::create(std::uint32_t width, std::uint32_t height,
                                                       std::size_t bytes_per_row,
                                                       std::vector<std::uint8_t> bytes) {
  // Every row must lie inside the memory, whatever a reader later makes of its contents.
  if (height != 0 && bytes_per_row > bytes.size() / height) return nullptr;
  return std::shared_ptr<const PixelBuffer>(
      new PixelBuffer(width, height, bytes_per_row, std::move(bytes)));
}

}  // namespace vesk_capture::stream::imp
