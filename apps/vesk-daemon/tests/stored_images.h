// The stored frame images decoded back into pixels, so that a test can look at what was kept.
#pragma once

#include <turbojpeg.h>

#include <libheif/heif.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace vesk_daemon::testing {

// Three bytes per pixel with rows packed and no padding, so pixel (x, y) starts at byte (y * width
// + x) * 3; on a 4-pixel-wide image, at(2, 1) reads bytes 18 to 20.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, rows packed
  // Nothing is bounds-checked here; x must lie in [0, width) and y in [0, height).
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

// Decodes the primary image to interleaved RGB and returns none at the first libheif step that
// reports an error code; each libheif object sits in a unique_ptr with its release function, so
// every early return frees what was made.
inline std::optional<Rgb> decode_heic(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
  // Without copy, the context reads straight from the caller's bytes, which outlive it because the
  // context is freed when this function returns.
  if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr).code) return std::nullopt;
  heif_image_handle* raw_handle = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &raw_handle).code) return std::nullopt;
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw_handle, heif_image_handle_release);
  heif_image* raw_img = nullptr;
  if (heif_decode_image(handle.get(), &raw_img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code) {
    return std::nullopt;
  }
  std::unique_ptr<heif_image, decltype(&heif_image_release)> img(raw_img, heif_image_release);
  Rgb out{heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()), {}};
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(img.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr) return std::nullopt;
  // Plane rows can be padded out to stride, so only width * 3 bytes of each row are kept, which
  // packs them the way Rgb::at expects; with width 3 and stride 16, 9 bytes are kept and 7 skipped
  // per row.
  for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), plane + y * stride, plane + y * stride + out.width * 3);
  return out;
}

// The header gives the size, the buffer is sized to width * height * 3, and a pitch of 0 tells
// turbojpeg the rows are packed.
inline std::optional<Rgb> decode_jpeg(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<void, decltype(&tjDestroy)> tj(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &width, &height, &subsamp, &colorspace) != 0) {
    return std::nullopt;
  }
  Rgb out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), out.pixels.data(), width, 0, height, TJPF_RGB, 0) != 0) {
    return std::nullopt;
  }
  return out;
}

// A file that cannot be opened yields an empty vector.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A stored frame image (HEIC, or JPEG by its ending); none when it cannot be read.
inline std::optional<Rgb> decode_frame_image(const std::filesystem::path& file) {
  const auto bytes = read_bytes(file);
  // Only the exact ending ".jpeg" picks JPEG; any other ending, ".jpg" included, goes to the HEIC
  // decoder.
  return file.extension() == ".jpeg" ? decode_jpeg(bytes) : decode_heic(bytes);
}

}  // namespace vesk_daemon::testing
