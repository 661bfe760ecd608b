// Text recognition: CPU per frame and character accuracy on a fixed set of rendered screens
// (ocr_screens.h) with the screen engine, and as the daemon's engine (two readers) first reads
// them; with the daemon's engine, a screen of which a few lines changed since the last frame read
// and one that scrolled by a line; and the 2000x1250 bitmap-font screenshot of dense text, with
// the three languages and English alone.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <memory>
#include <string>
#include <vector>

#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"
#include "ocr_screens.h"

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

void run(benchmark::State& state, std::unique_ptr<vesk_capture::ocr::Engine> engine) {
  const CgImage image = dense_text_screen();
  std::size_t lines = 0;
  // The first run loads the models; it is not what a frame costs.
  if (auto warm = vesk_capture::ocr::imp::recognize_with(*engine, image, 0.005f)) lines = warm->size();
  for (auto _ : state) {
    auto result = vesk_capture::ocr::imp::recognize_with(*engine, image, 0.005f);
    benchmark::DoNotOptimize(result);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_OcrThreeLanguages(benchmark::State& state) {
  run(state, vesk_capture::ocr::tesseract_engine(vesk_capture::ocr::kTesseractLanguages));
}
void BM_OcrEnglish(benchmark::State& state) { run(state, vesk_capture::ocr::tesseract_engine("eng")); }
// The daemon's engine, reading the screen afresh.
void BM_OcrScreenEngine(benchmark::State& state) { run(state, vesk_capture::ocr::screen_engine()); }

BENCHMARK(BM_OcrThreeLanguages)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_OcrEnglish)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_OcrScreenEngine)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

using EngineMaker = std::unique_ptr<vesk_capture::ocr::Engine> (*)();

// The three models on every line, in one pass: how screens were read before the screen engine.
std::unique_ptr<vesk_capture::ocr::Engine> one_pass() { return vesk_capture::ocr::tesseract_engine(); }
std::unique_ptr<vesk_capture::ocr::Engine> screen() { return vesk_capture::ocr::screen_engine(); }

// The last reading of `screen`: its lines and its character accuracy.
void report(benchmark::State& state, const vesk_bench::ocr::Screen& screen,
            const std::optional<std::vector<vesk_store::archive::NewTextLine>>& lines) {
  if (!lines) {
    state.SkipWithError("recognition failed");
    return;
  }
  state.counters["lines"] = static_cast<double>(lines->size());
  state.counters["truth_lines"] = static_cast<double>(screen.lines.size());
  state.counters["accuracy"] = vesk_bench::ocr::character_accuracy(screen, *lines);
}

// CPU of one recognition of each screen of the fixed set, read afresh (the engine runs on this
// thread alone), and the character accuracy of what it read.
void BM_OcrScreen(benchmark::State& state, std::size_t index, EngineMaker make) {
  static const std::vector<vesk_bench::ocr::Screen> screens = vesk_bench::ocr::fixed_set();
  const auto& screen = screens[index];
  auto engine = make();
  std::optional<std::vector<vesk_store::archive::NewTextLine>> lines;
  vesk_capture::ocr::imp::recognize_with(*engine, screen.image, 0.005f);  // loads the models
  for (auto _ : state) lines = vesk_capture::ocr::imp::recognize_with(*engine, screen.image, 0.005f);
  report(state, screen, lines);
}

// Blank pages of three other sizes, read in turn: they push any screen's page out of the few the
// daemon's engine remembers, so that its next reading of a screen is a first one.
void forget_pages(vesk_capture::ocr::Engine& engine) {
  for (std::uint32_t side : {16u, 17u, 18u})
    vesk_capture::ocr::imp::recognize_with(
        engine, CgImage{side, side, side * 4, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)}, 0.005f);
}

// The same with the daemon's engine (two readers, taking over what stands): each recognition is a
// first reading of the screen, as when it comes up.
void BM_OcrScreenFirstRead(benchmark::State& state, std::size_t index) {
  static const std::vector<vesk_bench::ocr::Screen> screens = vesk_bench::ocr::fixed_set();
  const auto& screen = screens[index];
  auto engine = vesk_capture::ocr::frame_engine();
  std::optional<std::vector<vesk_store::archive::NewTextLine>> lines;
  vesk_capture::ocr::imp::recognize_with(*engine, screen.image, 0.005f);  // loads the models
  for (auto _ : state) {
    state.PauseTiming();
    forget_pages(*engine);
    state.ResumeTiming();
    lines = vesk_capture::ocr::imp::recognize_with(*engine, screen.image, 0.005f);
  }
  report(state, screen, lines);
}

// `before` and `after` read in turn with the daemon's engine, after `before` once: what each frame
// after the first costs.
void alternate(benchmark::State& state, const vesk_bench::ocr::Screen& before, const vesk_bench::ocr::Screen& after) {
  auto engine = vesk_capture::ocr::frame_engine();
  vesk_capture::ocr::imp::recognize_with(*engine, before.image, 0.005f);
  double accuracy = 1.0;
  bool flip = true;
  for (auto _ : state) {
    const vesk_bench::ocr::Screen& screen = flip ? after : before;
    auto lines = vesk_capture::ocr::imp::recognize_with(*engine, screen.image, 0.005f);
    if (!lines) {
      state.SkipWithError("recognition failed");
      return;
    }
    accuracy = std::min(accuracy, vesk_bench::ocr::character_accuracy(screen, *lines));
    flip = !flip;
  }
  state.counters["accuracy"] = accuracy;
}

// The English screen, then the same with 3 of its lines changed, in turn: most lines are as they
// were.
void BM_OcrThreeChangedLines(benchmark::State& state) {
  using namespace vesk_bench::ocr;
  const Style style{"DejaVu Sans", 18};
  const Screen before = draw("english", style, lines_of(kEnglishWords, 60, 95, " ", 1));
  alternate(state, before, with_changed_lines(before, style, {5, 17, 30}, 99));
}
BENCHMARK(BM_OcrThreeChangedLines)->Unit(benchmark::kMillisecond)->Iterations(4)->MeasureProcessCPUTime();

// A log of 41 lines scrolled by one line and back, in turn: each frame brings one new line (at the
// bottom, or at the top on the way back) and moves the other 40.
void BM_OcrScrolledByOneLine(benchmark::State& state) {
  using namespace vesk_bench::ocr;
  const Style style{"DejaVu Sans", 18};
  auto lines = lines_of(kEnglishWords, 42, 95, " ", 1);
  alternate(state, draw("english", style, {lines.begin(), lines.end() - 1}),
            draw("english", style, {lines.begin() + 1, lines.end()}));
}
BENCHMARK(BM_OcrScrolledByOneLine)->Unit(benchmark::kMillisecond)->Iterations(4)->MeasureProcessCPUTime();

std::unique_ptr<vesk_capture::ocr::Engine> daemon_engine() { return vesk_capture::ocr::frame_engine(); }

// The Simplified Chinese screen read right after an English one (the engine last read English):
// what a first frame of a Chinese screen costs, against one pass in the three languages. With the
// daemon's engine, both screens are read as screens coming up (its pages are forgotten in between).
void BM_OcrChineseAfterEnglish(benchmark::State& state, EngineMaker make, bool forget) {
  static const std::vector<vesk_bench::ocr::Screen> screens = vesk_bench::ocr::fixed_set();
  const auto& english = screens[0];
  const auto& simplified = screens[1];
  auto engine = make();
  vesk_capture::ocr::imp::recognize_with(*engine, simplified.image, 0.005f);  // loads the models
  std::optional<std::vector<vesk_store::archive::NewTextLine>> lines;
  for (auto _ : state) {
    state.PauseTiming();
    if (forget) forget_pages(*engine);
    vesk_capture::ocr::imp::recognize_with(*engine, english.image, 0.005f);
    if (forget) forget_pages(*engine);
    state.ResumeTiming();
    lines = vesk_capture::ocr::imp::recognize_with(*engine, simplified.image, 0.005f);
  }
  if (lines) state.counters["accuracy"] = vesk_bench::ocr::character_accuracy(simplified, *lines);
}
BENCHMARK_CAPTURE(BM_OcrChineseAfterEnglish, screen, &screen, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_OcrChineseAfterEnglish, daemon, &daemon_engine, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime();

const bool registered = [] {
  const char* names[] = {"english", "simplified", "traditional", "mixed", "code", "small", "typical"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    for (const auto& [engine, make] : {std::pair{"screen", &screen}, std::pair{"one_pass", &one_pass}}) {
      benchmark::RegisterBenchmark((std::string("BM_OcrScreen/") + names[i] + "/" + engine).c_str(), BM_OcrScreen,
                                   i, make)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(2)
          ->MeasureProcessCPUTime();
    }
    benchmark::RegisterBenchmark((std::string("BM_OcrScreen/") + names[i] + "/daemon_first").c_str(),
                                 BM_OcrScreenFirstRead, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->MeasureProcessCPUTime();
  }
  return true;
}();

}  // namespace
