// Change detection and encoding of one 2560x1440 screen frame, per frame: the pixel hash and
// the detector's verdict on an unchanged screen (what most frames cost), the copy out of the
// capture buffer, the scaling to the stored size, the whole encoding as the HEIC ladder (through
// the helper, and in this process so that its CPU is counted) and as JPEG, and the encoding of a
// kept frame within the byte budget.

#include "vesk_capture/change.h"
#include "vesk_capture/encode.h"
#include "vesk_capture/frame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

using vesk_capture::stream::Frame;
using vesk_capture::stream::imp::CgImage;
using vesk_capture::stream::imp::FrameImage;
using vesk_capture::stream::imp::PixelBuffer;
namespace encode = vesk_capture::encode;

constexpr std::uint32_t kWidth = 2560;
constexpr std::uint32_t kHeight = 1440;

// A desktop: a light background, a dark side bar, and an editor window of text lines. The glyphs
// are a fixed set of 7 × 12 cells made of strokes with soft (anti-aliased) edges, repeated as
// words, so the picture compresses like screen text rather than like noise.
std::shared_ptr<const PixelBuffer> desktop() {
  constexpr int kGlyphW = 7, kGlyphH = 12, kGlyphs = 48;
  std::mt19937 rng(11);
  std::vector<std::array<std::uint8_t, kGlyphW * kGlyphH>> glyphs(kGlyphs);
  for (auto& g : glyphs) {
    g.fill(0);
    for (int stroke = 0; stroke < 3; ++stroke) {
      const bool vertical = rng() % 2;
      const int at = 1 + static_cast<int>(rng() % (vertical ? kGlyphW - 2 : kGlyphH - 4)) + (vertical ? 0 : 2);
      for (int i = vertical ? 2 : 1; i < (vertical ? kGlyphH - 1 : kGlyphW - 1); ++i) {
        const int x = vertical ? at : i, y = vertical ? i : at;
        g[y * kGlyphW + x] = 255;
        if (vertical && x + 1 < kGlyphW) g[y * kGlyphW + x + 1] = std::max<std::uint8_t>(g[y * kGlyphW + x + 1], 90);
        if (!vertical && y + 1 < kGlyphH) g[(y + 1) * kGlyphW + x] = std::max<std::uint8_t>(g[(y + 1) * kGlyphW + x], 90);
      }
    }
  }
  const std::size_t stride = std::size_t{4} * kWidth;
  std::vector<std::uint8_t> px(stride * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &px[y * stride + 4 * x];
      int b = 236, g = 233, r = 230;
      if (x < 280) {
        b = 60, g = 48, r = 44;
      } else if (x >= 320 && y >= 80 && y < 1380) {
        b = 34, g = 30, r = 30;
        const std::uint32_t line = (y - 80) / 20, ly = (y - 80) % 20;
        const std::uint32_t col = (x - 320) / 8, lx = (x - 320) % 8;
        const std::uint32_t indent = (line * 7) % 5 * 4;
        const std::uint32_t length = 30 + (line * 37) % 120;
        const std::uint32_t h = line * 2654435761u + col * 40503u;
        const bool space = (h >> 7) % 6 == 0;
        if (ly < kGlyphH && lx < kGlyphW && col >= indent && col < indent + length && !space) {
          const int ink = glyphs[(line * 31 + col * 7) % kGlyphs][ly * kGlyphW + lx];
          const bool keyword = (line + col / 9) % 4 == 0;
          const int fb = keyword ? 120 : 210, fg = keyword ? 200 : 200, fr = keyword ? 90 : 190;
          b += (fb - b) * ink / 255, g += (fg - g) * ink / 255, r += (fr - r) * ink / 255;
        }
      }
      p[0] = static_cast<std::uint8_t>(b), p[1] = static_cast<std::uint8_t>(g),
      p[2] = static_cast<std::uint8_t>(r), p[3] = 255;
    }
  }
  return PixelBuffer::create(kWidth, kHeight, stride, std::move(px));
}

const std::shared_ptr<const PixelBuffer>& screen() {
  static const auto buffer = desktop();
  return buffer;
}

void BM_HashPixels(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vesk_capture::change::imp::hash_pixels(*screen()));
}
BENCHMARK(BM_HashPixels)->Unit(benchmark::kNanosecond);

void BM_DetectorUnchangedScreen(benchmark::State& state) {
  vesk_capture::change::Detector detector;
  Frame frame{1, kWidth, kHeight, 0, 0, std::nullopt, FrameImage(screen())};
  std::int64_t now = 0;
  detector.should_keep(frame, now);
  for (auto _ : state) benchmark::DoNotOptimize(detector.should_keep(frame, ++now % 100000));
}
BENCHMARK(BM_DetectorUnchangedScreen)->Unit(benchmark::kNanosecond);

void BM_CopyOut(benchmark::State& state) {
  FrameImage image(screen());
  for (auto _ : state) benchmark::DoNotOptimize(image.to_cg_image());
}
BENCHMARK(BM_CopyOut)->Unit(benchmark::kMillisecond);

void BM_Scale(benchmark::State& state) {
  const CgImage image = *FrameImage(screen()).to_cg_image();
  const auto [w, h] = encode::imp::target_size(kWidth, kHeight, encode::kFrameMaxSide);
  for (auto _ : state) benchmark::DoNotOptimize(encode::imp::scale_image(image, w, h));
}
BENCHMARK(BM_Scale)->Unit(benchmark::kMillisecond);

void encode_with(benchmark::State& state, const encode::imp::Codecs& codecs) {
  const CgImage image = *FrameImage(screen()).to_cg_image();
  std::size_t bytes = 0;
  bool jpeg = false;
  for (auto _ : state) {
    auto out = encode::imp::encode_frame(image, kWidth, kHeight, encode::kFrameMaxSide,
                                         encode::kFrameByteBudget, codecs);
    if (!out) {
      state.SkipWithError("encoding failed");
      return;
    }
    bytes = out->bytes.size();
    jpeg = out->jpeg;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["jpeg"] = jpeg;
}

void BM_EncodeHeic(benchmark::State& state) { encode_with(state, {}); }
BENCHMARK(BM_EncodeHeic)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same with the encoder in this process, so that the CPU column holds the encoder's own work
// (the helper's CPU is not this process's).
void BM_EncodeHeicCpu(benchmark::State& state) {
  encode_with(state, {.heic = encode::imp::encode_heic_in_process});
}
BENCHMARK(BM_EncodeHeicCpu)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EncodeHeicOneQuality(benchmark::State& state) {
  const CgImage image = *FrameImage(screen()).to_cg_image();
  const auto [w, h] = encode::imp::target_size(kWidth, kHeight, encode::kFrameMaxSide);
  const CgImage scaled = *encode::imp::scale_image(image, w, h);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encode::imp::encode_heic(scaled, encode::imp::kHeicQuality).value().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeHeicOneQuality)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EncodeJpeg(benchmark::State& state) { encode_with(state, {.heic = nullptr}); }
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the daemon spends on a kept frame: JPEG within the budget, the quality carried from frame to
// frame as in the process (the first frame's search is in the figure too). The screen is the top
// left of the desktop at the size given: 2560x1440 is scaled to the stored size, 1920x1080 is not.
void BM_EncodeKeptFrame(benchmark::State& state) {
  const CgImage full = *FrameImage(screen()).to_cg_image();
  const auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
  CgImage image{w, h, std::size_t{4} * w, std::vector<std::uint8_t>(std::size_t{4} * w * h)};
  for (std::uint32_t y = 0; y < h; ++y)
    std::copy_n(full.bgra.data() + y * full.bytes_per_row, image.bytes_per_row, image.bgra.data() + y * image.bytes_per_row);
  encode::imp::JpegQualityGuess guess;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = encode::imp::encode_within_budget(image, w, h, encode::kFrameMaxSide, encode::kFrameByteBudget, guess);
    if (!out) {
      state.SkipWithError("encoding failed");
      return;
    }
    bytes = out->bytes.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["quality"] = guess.start();
}
BENCHMARK(BM_EncodeKeptFrame)
    ->Args({kWidth, kHeight})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// JPEG sizes of the scaled screen by quality (percent): what the budgeted encoder's size model rests
// on.
void BM_JpegSizeByQuality(benchmark::State& state) {
  const CgImage image = *FrameImage(screen()).to_cg_image();
  const auto [w, h] = encode::imp::target_size(kWidth, kHeight, encode::kFrameMaxSide);
  const CgImage scaled = *encode::imp::scale_image(image, w, h);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encode::imp::encode_jpeg(scaled, state.range(0) / 100.0).value().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JpegSizeByQuality)->DenseRange(20, 70, 5)->Unit(benchmark::kMillisecond);

}  // namespace
