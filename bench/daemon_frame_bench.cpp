// What the daemon spends on each frame of a screen that changes once a second, stage by stage as
// its frame path runs them on one display: change detection (the detector's verdict and the pixel
// hash), the copy out of the capture buffer, encoding the kept frame within the byte budget, text
// recognition with the daemon's engine (lines that stand taken over, two readers), and filing the
// frame and its lines in a keyed store. Frames alternate between two screens of 40 lines of 18-pixel text on a
// 2000x1250 display (ocr_screens.h) that differ in `changed` lines. The counters are CPU
// milliseconds per frame and the CPU seconds a minute of such frames costs.
//
// Figures (8 cores shared with other work, load 20-30, CPU ms per frame; one second a frame):
//   1 changed line:  324-424 -> 78-99 (recognition 240-333 -> 60-64, encoding 79-85 -> 16-31)
//   3 changed lines: 345-391 -> 189-230 (recognition 290-319 -> 163-186, encoding 52-68 -> 21-39)
//   i.e. 3 lines a second: 20.7-23.5 -> 11.3-13.8 s of CPU a minute. Page faults over the run
//   79,500 -> 31,000. Recognition is the rest: Tesseract's LSTM costs about 55 ms per changed line
//   of 95 characters here, so a tenth of a core holds about one changed line a second.
// With moved lines taken over and a second reader (process CPU from here on, both readers counted;
// load 27): 1 changed line 118 ms (recognition 91), 3 changed lines 139-337 ms (recognition 99-296),
// i.e. 7.1 and up to 20.2 s of CPU a minute.

#include <benchmark/benchmark.h>
#include <time.h>

#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_store.h"
#include "ocr_screens.h"
#include "vesk_capture/change.h"
#include "vesk_capture/encode.h"
#include "vesk_capture/frame.h"
#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"
#include "vesk_store/archive/new_frame.h"
#include "vesk_store/archive/text_line.h"
#include "vesk_store/store.h"
#include "vesk_types/trigger_kind.h"

namespace {

using vesk_bench::check;
using vesk_capture::stream::Frame;
using vesk_capture::stream::imp::CgImage;
using vesk_capture::stream::imp::FrameImage;
using vesk_capture::stream::imp::PixelBuffer;

constexpr std::int64_t kNow = 1'700'000'000'000;

// The process's CPU: the recogniser reads on a second thread of its own too.
double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The CPU of one stage, added up over the frames.
struct Stage {
  const char* name;
  double ms = 0;
};

// Times `work` on the process's CPU clock into `stage`, and gives its value.
template <class F>
auto timed(Stage& stage, F&& work) {
  const double start = cpu_ms();
  auto out = work();
  stage.ms += cpu_ms() - start;
  return out;
}

void BM_DaemonFrame(benchmark::State& state) {
  using namespace vesk_bench::ocr;
  const auto changed = static_cast<std::size_t>(state.range(0));
  const Style style{"DejaVu Sans", 18};
  const Screen before = draw("english", style, lines_of(kEnglishWords, 40, 95, " ", 1));
  std::vector<std::size_t> rows(changed);
  // Spread over the screen, as edits in several places of a window are.
  for (std::size_t i = 0; i < changed; ++i) rows[i] = i * before.lines.size() / changed;
  const Screen after = with_changed_lines(before, style, rows, 99);
  const auto buffer_of = [](const CgImage& image) {
    auto buffer = PixelBuffer::create(image.width, image.height, image.bytes_per_row, image.bgra);
    check(buffer != nullptr, "pixel buffer");
    return buffer;
  };
  const std::shared_ptr<const PixelBuffer> buffers[] = {buffer_of(before.image), buffer_of(after.image)};
  // The capture layer reports the damaged area in pixels: the changed lines' share of the screen.
  const double dirty = static_cast<double>(before.image.width) * before.image.height * static_cast<double>(changed) /
                       static_cast<double>(before.lines.size());

  vesk_bench::BenchStore bench("daemon-frame-bench", kNow);
  const auto segment = bench.open_display_segment(kNow, kNow);
  auto engine = vesk_capture::ocr::frame_engine();
  // The models load and the first screen is read whole before the daemon settles.
  check(vesk_capture::ocr::imp::recognize_with(*engine, before.image, vesk_capture::ocr::kDefaultMinTextHeight)
            .has_value(),
        "first reading");
  vesk_capture::change::Detector detector;
  // A few changed lines barely move the pixel hash: the frames are kept because a second passed.
  detector.min_interval_ms = 1000;

  std::vector<Stage> stages = {{"detect_ms"}, {"copy_ms"}, {"encode_ms"}, {"recognize_ms"}, {"file_ms"}};
  std::int64_t n = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    ++n;
    const std::int64_t now = kNow + n * 1000;
    const Frame frame{1, before.image.width, before.image.height, n * 1'000'000'000, 0, dirty,
                      FrameImage(buffers[n % 2])};
    const bool keep = timed(stages[0], [&] {
      const bool k = detector.should_keep(frame, now);
      return k && vesk_capture::change::imp::hash_pixels(frame.image).has_value();
    });
    if (!keep) continue;
    ++kept;
    const auto image = timed(stages[1], [&] { return frame.image.to_cg_image(); });
    check(image.has_value(), "copy out");
    const auto encoded = timed(stages[2], [&] {
      return vesk_capture::encode::imp::encode_kept_frame(*image, frame.width, frame.height,
                                                          vesk_capture::encode::kFrameMaxSide,
                                                          vesk_capture::encode::kFrameByteBudget);
    });
    check(encoded.has_value(), "encode");
    const auto lines = timed(stages[3], [&] {
      return vesk_capture::ocr::imp::recognize_with(*engine, *image, vesk_capture::ocr::kDefaultMinTextHeight);
    });
    check(lines.has_value(), "recognition");
    timed(stages[4], [&] {
      const vesk_store::archive::NewFrame row{
          .segment_id = segment.segment_id,
          .captured_at_ms = now,
          .display_id = segment.display_id,
          .app_bundle_id = "org.example.editor",
          .app_name = "Editor",
          .window_title = "notes.md",
          .trigger_kind = vesk_types::TriggerKind::input_pause,
          .image = vesk_store::archive::StoredImage{.rel_path = fmt::format("bench/{}.jpeg", n),
                                                    .bytes = static_cast<std::int64_t>(encoded->bytes.size()),
                                                    .width_px = encoded->width,
                                                    .height_px = encoded->height,
                                                    .format = vesk_store::archive::ImageFormat::jpeg},
          .src_width_px = frame.width,
          .src_height_px = frame.height};
      const auto filed = bench.store->insert_frame(row);
      check(filed.has_value(), "insert_frame");
      check(bench.store->insert_frame_text(*filed, *lines, "vision-1", now).has_value(), "insert_frame_text");
      return true;
    });
  }
  check(kept == static_cast<std::size_t>(n), "every changed frame kept");
  double total = 0;
  for (const Stage& s : stages) {
    state.counters[s.name] = s.ms / static_cast<double>(n);
    total += s.ms;
  }
  state.counters["frame_ms"] = total / static_cast<double>(n);
  state.counters["cpu_s_per_minute"] = total / static_cast<double>(n) * 60 / 1000;
}
// More changed lines than a few would make the two screens other screens: the recogniser then keeps
// both pages and reads neither again, which is not what a changing screen costs.
BENCHMARK(BM_DaemonFrame)->ArgName("changed")->Arg(1)->Arg(3)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
