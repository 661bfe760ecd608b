// One display's frame on the capture side: the grab (XShm from a private Xvfb server), blacking
// out one excluded window, handing it to the stream output, and the change decision.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "vesk_capture/change.h"
#include "vesk_capture/frame_channel.h"
#include "vesk_capture/frame_sample.h"
#include "vesk_capture/stream_output.h"
#include "vesk_capture/streams_black_out.h"
#include "vesk_platform/x11_screen_grabber.h"
#include "vesk_platform/x11_test_server.h"

namespace {

using vesk_platform::x11::PixelRect;
using vesk_platform::x11::ScreenGrabber;
using vesk_platform::x11::TestServer;

TestServer& server() {
  static TestServer x(3840, 2160);
  return x;
}

// The ways a grab can move pixels (third argument): 0 as the streams do (shared memory in bands),
// 1 one shared segment for the whole area, 2 copies over the connection in bands (no shared
// memory), 3 one copy for the whole area.
vesk_platform::x11::GrabPath path_of(std::int64_t kind) {
  if (kind == 1) return {.segment_bytes = SIZE_MAX};
  if (kind == 2) return {.shared_memory = false};
  if (kind == 3) return {.shared_memory = false, .copy_bytes = SIZE_MAX};
  return {};
}

void BM_GrabAndDecide(benchmark::State& state) {
  if (!TestServer::available() || !server().name()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  auto grabber = ScreenGrabber::open(*server().name(), {0, 0, width, height}, path_of(state.range(2)));
  if (!grabber) {
    state.SkipWithError(grabber.error().c_str());
    return;
  }
  auto [tx, rx] = vesk_capture::stream::channel(2);
  auto dropped = std::make_shared<vesk_capture::stream::imp::DroppedCounter>(0);
  vesk_capture::stream::imp::StreamOutput output(tx, 1, dropped);
  vesk_capture::change::Detector detector;
  const PixelRect excluded[] = {{100, 100, 800, 600}};
  std::int64_t now_ms = 0;
  for (auto _ : state) {
    auto grab = (*grabber)->grab();
    if (!grab) {
      state.SkipWithError(grab.error().c_str());
      return;
    }
    vesk_capture::stream::imp::black_out(grab->bgra, grab->width, grab->height, grab->bytes_per_row, excluded);
    auto buffer = vesk_capture::stream::imp::PixelBuffer::create(grab->width, grab->height, grab->bytes_per_row,
                                                                 std::move(grab->bgra));
    output.handle(vesk_capture::stream::imp::screen_sample(std::move(buffer), now_ms * 1'000'000, 0, std::nullopt),
                  vesk_capture::stream::imp::OutputType::screen);
    auto frame = rx.try_recv();
    benchmark::DoNotOptimize(detector.should_keep(*frame, now_ms));
    now_ms += 500;
  }
}
BENCHMARK(BM_GrabAndDecide)
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 3}})
    ->ArgsProduct({{3840}, {2160}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// An unchanged screen: the server reports no damage, the previous pixels go out again and the
// detector skips the frame on its empty dirty area without reading a pixel.
void BM_UnchangedScreen(benchmark::State& state) {
  if (!TestServer::available() || !server().name()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  auto grabber = ScreenGrabber::open(*server().name(), {0, 0, width, height});
  if (!grabber) {
    state.SkipWithError(grabber.error().c_str());
    return;
  }
  auto grab = (*grabber)->grab();
  (*grabber)->damage();
  if (!grab) {
    state.SkipWithError(grab.error().c_str());
    return;
  }
  const auto last = vesk_capture::stream::imp::PixelBuffer::create(grab->width, grab->height, grab->bytes_per_row,
                                                                   std::move(grab->bgra));
  auto [tx, rx] = vesk_capture::stream::channel(2);
  auto dropped = std::make_shared<vesk_capture::stream::imp::DroppedCounter>(0);
  vesk_capture::stream::imp::StreamOutput output(tx, 1, dropped);
  vesk_capture::change::Detector detector;
  std::int64_t now_ms = 0;
  for (auto _ : state) {
    auto damage = (*grabber)->damage();
    std::vector<vesk_capture::stream::imp::Rect> dirty;
    for (const auto& r : damage.value_or(std::vector<PixelRect>{}))
      dirty.push_back({double(r.x), double(r.y), double(r.width), double(r.height)});
    output.handle(vesk_capture::stream::imp::screen_sample(last, now_ms * 1'000'000, 0, std::move(dirty)),
                  vesk_capture::stream::imp::OutputType::screen);
    auto frame = rx.try_recv();
    benchmark::DoNotOptimize(detector.should_keep(*frame, now_ms));
    now_ms += 500;
  }
}
BENCHMARK(BM_UnchangedScreen)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace
