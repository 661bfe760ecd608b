// Text recognition of a 2000x1250 screenshot of dense text: the three languages the daemon reads,
// and English alone.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <memory>
#include <string>
#include <vector>

#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_tesseract.h"

namespace {

using vesk_capture::stream::imp::CgImage;

// About 40 lines of 110 characters, black on white, like an editor or terminal full of text.
CgImage dense_text_screen() {
  const int width = 2000, height = 1250;
  PIX* pix = pixCreate(width, height, 8);
  pixSetAll(pix);
  L_BMF* bmf = bmfCreate(nullptr, 6);
  const std::vector<std::string> words = {"return", "value", "capture", "frame", "window", "text", "line",
                                          "display", "archive", "store", "segment", "record", "query", "index"};
  std::size_t w = 0;
  for (int baseline = 30; baseline < height - 10; baseline += 30) {
    std::string line;
    while (line.size() < 110) {
      line += words[w++ % words.size()];
      line += w % 5 == 0 ? "(); " : " ";
    }
    l_int32 drawn = 0, overflow = 0;
    pixSetTextline(pix, bmf, line.c_str(), 0, 20, baseline, &drawn, &overflow);
  }
  CgImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::size_t(width) * 4,
                std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      l_uint32 v = 255;
      pixGetPixel(pix, x, y, &v);
      std::uint8_t* px = image.bgra.data() + (std::size_t(y) * width + x) * 4;
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(v);
      px[3] = 255;
    }
  bmfDestroy(&bmf);
  pixDestroy(&pix);
  return image;
}

void run(benchmark::State& state, const char* languages) {
  const CgImage image = dense_text_screen();
  auto engine = vesk_capture::ocr::tesseract_engine(languages);
  std::size_t lines = 0;
  // The first run loads the models; it is not what a frame costs.
  if (auto warm = vesk_capture::ocr::imp::recognize_with(*engine, image, 0.005f)) lines = warm->size();
  for (auto _ : state) {
    auto result = vesk_capture::ocr::imp::recognize_with(*engine, image, 0.005f);
    benchmark::DoNotOptimize(result);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_OcrThreeLanguages(benchmark::State& state) { run(state, vesk_capture::ocr::kTesseractLanguages); }
void BM_OcrEnglish(benchmark::State& state) { run(state, "eng"); }

BENCHMARK(BM_OcrThreeLanguages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OcrEnglish)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
