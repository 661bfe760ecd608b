// HEIC through libheif and x265, in the calling process.

#include "vesk_capture/encode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vesk_capture::encode::imp {
namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

// The libheif default ("slow") spends over twice the time per still for about 1% fewer bytes; a
// kept frame is encoded on the daemon's main loop, so x265's usual middle preset it is.
constexpr const char* kPreset = "medium";

heif_error append_bytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_heic_in_process(const stream::imp::CgImage& image,
                                                                double quality) {
  if (!has_readable_rows(image)) return std::nullopt;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;

  std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
  if (!ctx) return std::nullopt;
  heif_encoder* raw_encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &raw_encoder).code !=
      heif_error_Ok)
    return std::nullopt;
  std::unique_ptr<heif_encoder, EncoderFree> encoder(raw_encoder);
  const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  if (heif_encoder_set_lossy_quality(encoder.get(), q).code != heif_error_Ok) return std::nullopt;
  // A missing preset only costs time, so its failure is not the encoding's.
  heif_encoder_set_parameter_string(encoder.get(), "preset", kPreset);

  heif_image* raw_image = nullptr;
  if (heif_image_create(static_cast<int>(w), static_cast<int>(h), heif_colorspace_RGB,
                        heif_chroma_interleaved_RGB, &raw_image)
          .code != heif_error_Ok)
    return std::nullopt;
  std::unique_ptr<heif_image, ImageFree> himage(raw_image);
  if (heif_image_add_plane(himage.get(), heif_channel_interleaved, static_cast<int>(w),
                           static_cast<int>(h), 8)
          .code != heif_error_Ok)
    return std::nullopt;
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(himage.get(), heif_channel_interleaved, &stride);
  if (!plane || stride < static_cast<int>(3 * w)) return std::nullopt;
  // Screens are opaque: the colour goes in, alpha does not.
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = image.bgra.data() + y * image.bytes_per_row;
    std::uint8_t* dst = plane + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < w; ++x) {
      dst[3 * x + 0] = src[4 * x + 2];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 0];
    }
  }

  std::unique_ptr<heif_encoding_options, OptionsFree> options(heif_encoding_options_alloc());
  if (!options) return std::nullopt;
  options->save_alpha_channel = 0;
  if (heif_context_encode_image(ctx.get(), himage.get(), encoder.get(), options.get(), nullptr)
          .code != heif_error_Ok)
    return std::nullopt;

  std::vector<std::uint8_t> bytes;
  heif_writer writer{1, append_bytes};
  if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok) return std::nullopt;
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace vesk_capture::encode::imp
