#include "vesk_base/log.h"
#include "vesk_capture/change_attachments.h"
#include "vesk_capture/frame_channel.h"
#include "vesk_capture/stream_output.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace vesk_capture::stream::imp {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<const PixelBuffer> gray(std::uint32_t w, std::uint32_t h, std::uint8_t v = 128) {
  return PixelBuffer::create(w, h, std::size_t{4} * w, std::vector<std::uint8_t>(4u * w * h, v));
}

std::size_t count(const std::vector<vesk_base::log::Capture::Record>& records,
                  std::string_view message) {
  std::size_t n = 0;
  for (const auto& r : records) n += r.message == message;
  return n;
}

struct OutputFixture : ::testing::Test {
  OutputFixture() {
    auto [tx, rx] = channel(2);
    receiver.emplace(std::move(rx));
    output.emplace(std::move(tx), 7, dropped);
  }
  std::shared_ptr<DroppedCounter> dropped = std::make_shared<DroppedCounter>(0);
  std::optional<FrameReceiver> receiver;
  std::optional<StreamOutput> output;
};

TEST_F(OutputFixture, ScreenSampleBecomesAFrame) {
  auto buffer = gray(64, 48);
  output->handle(screen_sample(buffer, 1'500'000'000, 0, std::vector<Rect>{{0, 0, 10, 4}, {5, 5, 2, 3}}),
                 OutputType::screen);
  auto frame = receiver->try_recv();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->display_id, 7u);
  EXPECT_EQ(frame->width, 64u);
  EXPECT_EQ(frame->height, 48u);
  EXPECT_EQ(frame->pts_ns, 1'500'000'000);
  EXPECT_EQ(frame->status, 0);
  ASSERT_TRUE(frame->dirty_area);
  EXPECT_DOUBLE_EQ(*frame->dirty_area, 46.0);
  EXPECT_EQ(frame->image.buffer(), buffer.get());  // the same pixels, not a copy
  EXPECT_EQ(dropped->load(), 0u);
}

TEST_F(OutputFixture, FullChannelDropsTheNewestFrameAndCountsIt) {
  vesk_base::log::Capture logs;
  for (std::int64_t t = 1; t <= 5; ++t)
    output->handle(screen_sample(gray(16, 16), t, 0, std::nullopt), OutputType::screen);
  EXPECT_EQ(dropped->load(), 3u);
  EXPECT_EQ(count(logs.records(), "capture channel full; frame dropped"), 3u);
  for (const auto& r : logs.records()) {
    if (r.message != "capture channel full; frame dropped") continue;
    EXPECT_EQ(r.level, vesk_base::log::Level::debug);
    ASSERT_NE(r.field("display"), nullptr);
    EXPECT_EQ(*r.field("display"), "7");
  }
  // The two oldest are the ones kept; a drained channel takes frames again.
  EXPECT_EQ(receiver->try_recv()->pts_ns, 1);
  EXPECT_EQ(receiver->try_recv()->pts_ns, 2);
  output->handle(screen_sample(gray(16, 16), 6, 0, std::nullopt), OutputType::screen);
  EXPECT_EQ(receiver->try_recv()->pts_ns, 6);
  EXPECT_EQ(dropped->load(), 3u);
}

TEST_F(OutputFixture, DroppedFramesReleaseTheirPixels) {
  auto kept1 = gray(16, 16), kept2 = gray(16, 16), refused = gray(16, 16);
  output->handle(screen_sample(kept1, 1, 0, std::nullopt), OutputType::screen);
  output->handle(screen_sample(kept2, 2, 0, std::nullopt), OutputType::screen);
  output->handle(screen_sample(refused, 3, 0, std::nullopt), OutputType::screen);
  EXPECT_EQ(refused.use_count(), 1);
  EXPECT_EQ(kept1.use_count(), 2);
}

TEST_F(OutputFixture, EverySampleIsDroppedOnceTheReceiverIsGone) {
  receiver.reset();
  for (int i = 0; i < 4; ++i)
    output->handle(screen_sample(gray(16, 16), i, 0, std::nullopt), OutputType::screen);
  EXPECT_EQ(dropped->load(), 4u);
}

TEST_F(OutputFixture, IgnoredSamplesAreNotCountedAsDropped) {
  receiver.reset();  // anything that reached the channel would now count as dropped
  output->handle(screen_sample(gray(16, 16), 1, 0, std::nullopt), OutputType::audio);
  output->handle(screen_sample(gray(16, 16), 1, 0, std::nullopt), OutputType::microphone);
  output->handle(screen_sample(nullptr, 1, 0, std::nullopt), OutputType::screen);
  output->handle(screen_sample(gray(0, 16), 1, 0, std::nullopt), OutputType::screen);
  output->handle(screen_sample(gray(16, 0), 1, 0, std::nullopt), OutputType::screen);
  EXPECT_EQ(dropped->load(), 0u);
}

TEST_F(OutputFixture, StatusAndDirtyAreaComeFromTheAttachments) {
  struct Case {
    std::int64_t status;
    std::optional<std::vector<Rect>> rects;
    std::uint8_t want_status;
    std::optional<double> want_area;
  };
  const std::vector<Case> cases = {
      {1, std::vector<Rect>{}, 1, 0.0},
      {2, std::nullopt, 2, std::nullopt},
      {4, std::nullopt, 3, std::nullopt},
      {5, std::vector<Rect>{{0, 0, 3, 3}}, 3, 9.0},
      {-1, std::nullopt, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    output->handle(screen_sample(gray(16, 16), 0, c.status, c.rects), OutputType::screen);
    auto frame = receiver->try_recv();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, c.want_status) << c.status;
    EXPECT_EQ(frame->dirty_area, c.want_area) << c.status;
  }
  // No attachments at all: status complete, no dirty area.
  SampleBuffer bare{gray(16, 16), {0, 1}, std::nullopt};
  output->handle(bare, OutputType::screen);
  auto frame = receiver->try_recv();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->status, 0);
  EXPECT_FALSE(frame->dirty_area);
}

TEST_F(OutputFixture, AttachmentKeysAreLoggedAtMostOncePerProcess) {
  vesk_base::log::Capture logs;
  for (int i = 0; i < 3; ++i) {
    output->handle(screen_sample(gray(16, 16), i, 0, std::vector<Rect>{}), OutputType::screen);
    receiver->try_recv();
  }
  const auto records = logs.records();
  const std::size_t n = count(records, "ScreenCaptureKit sample attachment keys");
  // Under CTest each test runs in a process of its own, so this is the process's first sample and
  // the line is written; in a whole-binary run an earlier test may have spent it already.
  const auto* unit = ::testing::UnitTest::GetInstance();
  if (unit->successful_test_count() + unit->failed_test_count() == 0)
    EXPECT_EQ(n, 1u);
  else
    EXPECT_LE(n, 1u);
  for (const auto& r : records) {
    if (r.message != "ScreenCaptureKit sample attachment keys") continue;
    EXPECT_EQ(r.level, vesk_base::log::Level::debug);
    ASSERT_NE(r.field("keys"), nullptr);
    EXPECT_EQ(*r.field("keys"), R"(["SCStreamUpdateFrameStatus", "SCStreamUpdateFrameDirtyRect"])");
  }
}

TEST(PresentationTime, ConvertsToNanosecondsTowardZero) {
  struct Case {
    PresentationTime t;
    std::int64_t ns;
  };
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  const std::vector<Case> cases = {
      {{12345, 0}, 0},                      // no valid time scale
      {{3, 2}, 1'500'000'000},
      {{1, 3}, 333'333'333},                // truncated
      {{-1, 3}, -333'333'333},              // toward zero, not down
      {{max, 1'000'000'000}, max},          // the product needs 128 bits
      {{1'000'000'000'000, 1000}, 1'000'000'000'000'000'000},
      {{max, 1}, max},                      // out of range: held at the limit
      {{min, 1}, min},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t.nanoseconds(), c.ns) << c.t.value << "/" << c.t.timescale;
}

// Two streams' outputs on their own threads share one small channel with a slow consumer: no
// producer ever waits, and every sample is either received or counted as dropped.
TEST(FrameChannel, ProducersNeverBlockOnASlowConsumer) {
  auto [tx, rx] = channel(2);
  auto dropped_a = std::make_shared<DroppedCounter>(0);
  auto dropped_b = std::make_shared<DroppedCounter>(0);
  StreamOutput a(tx, 1, dropped_a);
  StreamOutput b(tx, 2, dropped_b);
  { auto gone = std::move(tx); }
  constexpr int kSamples = 500;
  auto buffer = gray(32, 32);
  auto produce = [&](StreamOutput& out) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSamples; ++i) out.handle(screen_sample(buffer, i, 0, std::nullopt), OutputType::screen);
    return std::chrono::steady_clock::now() - start;
  };
  std::chrono::steady_clock::duration took_a{}, took_b{};
  std::thread ta([&] { took_a = produce(a); });
  std::thread tb([&] { took_b = produce(b); });
  int received = 0;
  std::array<int, 3> per_display{};
  while (received < 5) {  // a consumer far slower than the producers
    if (auto f = rx.recv_timeout(200ms)) {
      ++received;
      ++per_display[f->display_id];
      std::this_thread::sleep_for(5ms);
    } else {
      break;
    }
  }
  ta.join();
  tb.join();
  while (auto f = rx.try_recv()) {
    ++received;
    ++per_display[f->display_id];
  }
  EXPECT_LT(took_a, 2s);
  EXPECT_LT(took_b, 2s);
  EXPECT_EQ(per_display[1] + static_cast<int>(dropped_a->load()), kSamples);
  EXPECT_EQ(per_display[2] + static_cast<int>(dropped_b->load()), kSamples);
  EXPECT_EQ(received, per_display[1] + per_display[2]);
}

}  // namespace
}  // namespace vesk_capture::stream::imp
