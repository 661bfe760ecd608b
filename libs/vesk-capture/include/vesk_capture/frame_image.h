#pragma once
// The pixels of a captured frame: a shared, immutable BGRA buffer as the capture layer hands it
// over, the frame's owning handle on it, and the stand-alone copy that encoding draws from.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesk_capture::stream::imp {

// One screen sample's pixels: 32-bit BGRA (byte order B, G, R, A in memory), rows `bytes_per_row`
// apart. Immutable once made; shared by reference, so a frame can travel between threads without a
// copy and the capture layer never sees it change.
class PixelBuffer {
 public:
  // None when `bytes` cannot hold `height` rows of `bytes_per_row`. Rows shorter than four bytes per
  // pixel are accepted here; every reader of pixels checks for them.
  static std::shared_ptr<const PixelBuffer> create(std::uint32_t width, std::uint32_t height,
                                                   std::size_t bytes_per_row,
                                                   std::vector<std::uint8_t> bytes);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t bytes_per_row() const { return bytes_per_row_; }
  // Null for a buffer without memory (a zero-sized one).
  const std::uint8_t* base_address() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  PixelBuffer(std::uint32_t width, std::uint32_t height, std::size_t bytes_per_row,
              std::vector<std::uint8_t> bytes);

  std::uint32_t width_;
  std::uint32_t height_;
  std::size_t bytes_per_row_;
  std::vector<std::uint8_t> bytes_;
};

// A bitmap that owns its pixels: BGRA in memory (alpha premultiplied, first in a little-endian
// 32-bit word), rows `bytes_per_row` apart. What encoding scales and compresses.
struct CgImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bytes_per_row = 0;
  std::vector<std::uint8_t> bgra;
};

// The luma (0 to 255) of the B, G, R, A pixel at `px`, as change detection and text recognition see
// it. Alpha plays no part: screens are opaque.
inline std::uint8_t luma(const std::uint8_t* px) {
  return static_cast<std::uint8_t>((29u * px[0] + 150u * px[1] + 77u * px[2]) >> 8);
}

// The frame's hold on its pixel buffer; moving it hands the buffer on, dropping it lets it go.
class FrameImage {
 public:
  explicit FrameImage(std::shared_ptr<const PixelBuffer> buffer) : buffer_(std::move(buffer)) {}
  FrameImage(FrameImage&&) noexcept = default;
  FrameImage& operator=(FrameImage&&) noexcept = default;
  FrameImage(const FrameImage&) = delete;
  FrameImage& operator=(const FrameImage&) = delete;

  // Null once moved from.
  const PixelBuffer* buffer() const { return buffer_.get(); }

  // A copy of the pixels, or none when the buffer has no memory or rows too short for its width.
  std::optional<CgImage> to_cg_image() const;

 private:
  std::shared_ptr<const PixelBuffer> buffer_;
};

}  // namespace vesk_capture::stream::imp
