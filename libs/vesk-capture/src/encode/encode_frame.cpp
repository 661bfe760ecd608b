// The encoding ladder of a kept frame: HEIC at the better quality, the lower one, then JPEG.

#include "vesk_capture/encode.h"

#include <utility>

namespace vesk_capture::encode::imp {

std::optional<Encoded> encode_frame(const stream::imp::CgImage& image, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t max_side,
                                    std::size_t byte_budget, const Codecs& codecs) {
  const auto [tw, th] = target_size(width, height, max_side);
  const auto scaled = scale_image(image, tw, th);
  if (!scaled) return std::nullopt;

  auto done = [&](std::vector<std::uint8_t> bytes, bool jpeg) {
    return Encoded{std::move(bytes), tw, th, jpeg};
  };
  // The better HEIC quality when it fits; else the lower one whatever its size; JPEG only when
  // HEIC cannot be written at all.
  if (codecs.heic) {
    if (auto bytes = codecs.heic(*scaled, kHeicQuality); bytes && bytes->size() <= byte_budget)
      return done(std::move(*bytes), false);
    if (auto bytes = codecs.heic(*scaled, kHeicFallbackQuality)) return done(std::move(*bytes), false);
  }
  if (codecs.jpeg) {
    if (auto bytes = codecs.jpeg(*scaled, kJpegQuality)) return done(std::move(*bytes), true);
  }
  return std::nullopt;
}

}  // namespace vesk_capture::encode::imp
