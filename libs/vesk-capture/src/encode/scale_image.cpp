// Area-averaging downscaling of a BGRA image.

#include "vesk_capture/encode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk_capture::encode::imp {
namespace {

constexpr int kShift = 14;
constexpr std::int32_t kOne = 1 << kShift;

// For each output sample, the run of input samples it covers and their shares of it in fixed
// point. Each output sample is the average of the input area it covers, which keeps text legible
// when a screen is shrunk (point sampling would skip whole pixel columns).
struct Taps {
  std::uint32_t stride = 0;  // weights per output sample
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::int32_t> weights;
};

Taps make_taps(std::uint32_t src, std::uint32_t dst) {
  const double scale = static_cast<double>(src) / dst;
  Taps taps;
  taps.stride = static_cast<std::uint32_t>(std::ceil(scale)) + 1;
  taps.first.resize(dst);
  taps.count.resize(dst);
  taps.weights.assign(static_cast<std::size_t>(dst) * taps.stride, 0);
  for (std::uint32_t o = 0; o < dst; ++o) {
    const double start = o * scale;
    const double end = std::min<double>((o + 1.0) * scale, src);
    const std::uint32_t i0 = std::min(static_cast<std::uint32_t>(std::floor(start)), src - 1);
    std::int32_t* w = &taps.weights[static_cast<std::size_t>(o) * taps.stride];
    std::uint32_t n = 0;
    std::int32_t total = 0;
    std::uint32_t heaviest = 0;
    for (std::uint32_t t = 0; t < taps.stride && i0 + t < src; ++t) {
      const double lo = std::max<double>(start, i0 + t);
      const double hi = std::min<double>(end, i0 + t + 1.0);
      if (hi <= lo) break;
      w[t] = static_cast<std::int32_t>(std::lround((hi - lo) / (end - start) * kOne));
      total += w[t];
      if (w[t] > w[heaviest]) heaviest = t;
      n = t + 1;
    }
    w[heaviest] += kOne - total;  // the shares sum to exactly one
    taps.first[o] = i0;
    taps.count[o] = std::max<std::uint32_t>(n, 1);
  }
  return taps;
}

inline std::uint8_t to_byte(std::int32_t fixed) {
  const std::int32_t v = (fixed + kOne / 2) >> kShift;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Whole rows in blocks of 16 with no aliasing, so the compiler turns the blocks into vector code
// at the project's optimisation level.
void accumulate(std::int32_t* __restrict acc, const std::uint8_t* __restrict row, std::int32_t w,
                std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (std::size_t k = 0; k < 16; ++k) acc[i + k] += row[i + k] * w;
  for (; i < n; ++i) acc[i] += row[i] * w;
}

void narrow(std::uint8_t* __restrict out, const std::int32_t* __restrict acc, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (std::size_t k = 0; k < 16; ++k) out[i + k] = to_byte(acc[i + k]);
  for (; i < n; ++i) out[i] = to_byte(acc[i]);
}

}  // namespace

std::optional<stream::imp::CgImage> scale_image(const stream::imp::CgImage& image,
                                                std::uint32_t target_width,
                                                std::uint32_t target_height) {
  if (!has_readable_rows(image) || target_width == 0 || target_height == 0) return std::nullopt;
  const std::uint32_t sw = image.width;
  const std::uint32_t sh = image.height;

  const std::size_t out_stride = std::size_t{4} * target_width;
  stream::imp::CgImage out{target_width, target_height, out_stride,
                           std::vector<std::uint8_t>(out_stride * target_height)};
  if (sw == target_width && sh == target_height) {
    for (std::uint32_t y = 0; y < sh; ++y)
      std::copy_n(image.bgra.data() + y * image.bytes_per_row, out_stride,
                  out.bgra.data() + y * out_stride);
    return out;
  }

  // Vertical pass per output row into one row of the source width, then the horizontal pass over
  // that row.
  const Taps hx = make_taps(sw, target_width);
  const Taps vy = make_taps(sh, target_height);
  const std::size_t mid_len = std::size_t{4} * sw;
  std::vector<std::int32_t> acc(mid_len);
  std::vector<std::uint8_t> mid(mid_len);
  for (std::uint32_t y = 0; y < target_height; ++y) {
    const std::int32_t* wy = &vy.weights[static_cast<std::size_t>(y) * vy.stride];
    std::fill(acc.begin(), acc.end(), 0);
    for (std::uint32_t t = 0; t < vy.count[y]; ++t)
      accumulate(acc.data(), image.bgra.data() + (vy.first[y] + t) * image.bytes_per_row, wy[t],
                 mid_len);
    narrow(mid.data(), acc.data(), mid_len);

    std::uint8_t* dst = out.bgra.data() + y * out_stride;
    for (std::uint32_t x = 0; x < target_width; ++x) {
      const std::int32_t* wx = &hx.weights[static_cast<std::size_t>(x) * hx.stride];
      const std::uint8_t* p = mid.data() + std::size_t{4} * hx.first[x];
      std::int32_t b = 0, g = 0, r = 0, a = 0;
      for (std::uint32_t t = 0; t < hx.count[x]; ++t, p += 4) {
        b += p[0] * wx[t];
        g += p[1] * wx[t];
        r += p[2] * wx[t];
        a += p[3] * wx[t];
      }
      dst[4 * x + 0] = to_byte(b);
      dst[4 * x + 1] = to_byte(g);
      dst[4 * x + 2] = to_byte(r);
      dst[4 * x + 3] = to_byte(a);
    }
  }
  return out;
}

}  // namespace vesk_capture::encode::imp
