// JPEG through libjpeg-turbo.

#include "vesk_capture/encode.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vesk_capture::encode::imp {
namespace {

struct HandleFree {
  void operator()(void* h) const { tjDestroy(h); }
};
struct BufferFree {
  void operator()(unsigned char* b) const { tjFree(b); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg(const stream::imp::CgImage& image,
                                                     double quality) {
  if (!has_readable_rows(image)) return std::nullopt;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;

  std::unique_ptr<void, HandleFree> handle(tjInitCompress());
  if (!handle) return std::nullopt;
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  // BGRX: the alpha byte is skipped, screens are opaque.
  const int rc = tjCompress2(handle.get(), image.bgra.data(), static_cast<int>(w),
                             static_cast<int>(image.bytes_per_row), static_cast<int>(h), TJPF_BGRX,
                             &raw, &size, TJSAMP_420, std::max(q, 1), 0);
  std::unique_ptr<unsigned char, BufferFree> buffer(raw);
  if (rc != 0 || !buffer || size == 0) return std::nullopt;
  return std::vector<std::uint8_t>(buffer.get(), buffer.get() + size);
}

}  // namespace vesk_capture::encode::imp
