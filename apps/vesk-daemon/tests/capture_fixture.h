// A daemon on real stores in a private folder whose capture steps run over a fake screen: fake
// displays and streams, a fake window list and accessibility, a fake encoder and a fake reader.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "loop_fixture.h"
#include "vesk_sqlite/connection.h"
#include "vesk_capture/frame.h"
#include "vesk_daemon/capture_steps.h"
#include "vesk_store/archive/capture_stats.h"
#include "vesk_store/blocklist/rule.h"
#include "vesk_store/testing.h"
#include "vesk_types/time.h"

namespace vesk_daemon::testing {

// What the fake screen's streams and start answer; the test changes it at any time.
struct FakeScreen {
  bool permitted = true;
  std::optional<std::string> displays_error;
  std::vector<vesk_capture::displays::Display> displays = {vesk_capture::displays::Display{
      .uuid = "00000000-0000-0000-0000-000000000001", .width = 1000, .height = 800, .pixel_width = 1000,
      .pixel_height = 800, .frame = {0, 0, 1000, 800}, .id = 7, .primary = true}};
  std::optional<std::string> start_error;
  // Per stream, shared with it.
  bool drop_frames_on_refresh = false;
  std::int64_t last_filter_update_ns = 0;
  std::atomic<std::uint64_t> dropped{0};
  int stops = 0;
  int starts = 0;
  std::vector<std::optional<std::string>> asked_bundles;  // what the start exclusion test was asked
  bool start_test_excluded_last = false;
};

class FakeStream final : public LiveStream {
 public:
  FakeStream(FakeScreen& screen, std::uint32_t id) : screen_(screen), id_(id) {}
  std::uint32_t display_id() const override { return id_; }
  bool refresh_exclusions(const vesk_capture::windowlist::WindowSnapshot&,
                          const vesk_capture::exclusion::WindowTest&) override {
    return screen_.drop_frames_on_refresh;
  }
  std::int64_t last_filter_update_ns() const override { return screen_.last_filter_update_ns; }
  std::uint64_t take_dropped() override { return screen_.dropped.exchange(0); }
  void stop() override { ++screen_.stops; }

 private:
  FakeScreen& screen_;
  std::uint32_t id_;
};

class FakeBackend final : public CaptureBackend {
 public:
  explicit FakeBackend(FakeScreen& screen) : screen_(screen) {}
  bool permitted() override { return screen_.permitted; }
  std::expected<std::vector<vesk_capture::displays::Display>, std::string> displays() override {
    if (screen_.displays_error) return std::unexpected(*screen_.displays_error);
    return screen_.displays;
  }
  std::expected<std::vector<std::unique_ptr<LiveStream>>, std::string> start_all(
      const std::vector<vesk_capture::displays::Display>& displays, vesk_capture::stream::FrameSender sender,
      const vesk_capture::exclusion::BundleTest& excluded) override {
    screen_.start_test_excluded_last = excluded("org.keepassxc.keepassxc");
    if (screen_.start_error) return std::unexpected(*screen_.start_error);
    ++screen_.starts;
    sender_.emplace(std::move(sender));
    std::vector<std::unique_ptr<LiveStream>> streams;
    for (const auto& d : displays) streams.push_back(std::make_unique<FakeStream>(screen_, d.id));
    return streams;
  }
  // The sending end the last start handed to its streams.
  std::optional<vesk_capture::stream::FrameSender> sender_;

 private:
  FakeScreen& screen_;
};

// What the fake session shows; the test changes it at any time.
struct FakeSession {
  vesk_capture::windowlist::WindowSnapshot windows;
  vesk_capture::ax::AxResult<bool> secure = false;
  vesk_capture::ax::AxResult<std::optional<std::string>> document = std::optional<std::string>{};
  bool encodes = true;
  bool jpeg = false;
  double idle_seconds = 60.0;
};

class FakeSources final : public IntakeSources {
 public:
  explicit FakeSources(FakeSession& session) : session_(session) {}
  vesk_capture::windowlist::WindowSnapshot windows() override { return session_.windows; }
  vesk_capture::ax::AxResult<bool> secure_field_focused() override { return session_.secure; }
  vesk_capture::ax::AxResult<std::optional<std::string>> document_url_at(pid_t, const vesk_capture::ax::Rect&) override {
    return session_.document;
  }
  std::optional<vesk_capture::encode::Encoded> encode(const vesk_capture::stream::imp::CgImage&, std::uint32_t width,
                                                      std::uint32_t height) override {
    if (!session_.encodes) return std::nullopt;
    return vesk_capture::encode::Encoded{.bytes = {1, 2, 3, 4}, .width = width / 2, .height = height / 2,
                                         .jpeg = session_.jpeg};
  }
  double seconds_since_input() override { return session_.idle_seconds; }

 private:
  FakeSession& session_;
};

// A window of an application, covering the fake display.
inline vesk_capture::windows::WindowInfo app_window(std::optional<std::string> bundle, std::string title = "Notes") {
  vesk_capture::windows::WindowInfo w;
  w.number = 11;
  w.owner_pid = 4242;
  w.owner_name = bundle ? *bundle : std::string("unknown");
  w.title = std::move(title);
  w.bundle_id = std::move(bundle);
  w.bounds = {0, 0, 1000, 800};
  if (!w.bundle_id) w.unavailable.push_back(vesk_capture::windows::Unavailable::BundleId);
  return w;
}

// A frame of the fake display whose pixels are a pattern chosen by `seed` (distinct seeds give
// hashes far apart).
inline vesk_capture::stream::Frame frame_of(std::uint32_t seed, std::uint8_t status = vesk_capture::stream::kStatusComplete,
                                            std::optional<double> dirty_area = std::nullopt, std::int64_t pts_ns = 0) {
  constexpr std::uint32_t w = 64, h = 48;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Each of the 64 sample cells is bright or dark by one bit of the seed's pattern.
      const std::uint32_t cell = (y * 8 / h) * 8 + (x * 8 / w);
      const std::uint64_t pattern = 0x9E3779B97F4A7C15ULL * (seed + 1);
      const std::uint8_t v = ((pattern >> cell) & 1U) ? 230 : 20;
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
      bytes[i] = bytes[i + 1] = bytes[i + 2] = v;
      bytes[i + 3] = 255;
    }
  }
  return vesk_capture::stream::Frame{
      .display_id = 7, .width = w, .height = h, .pts_ns = pts_ns, .status = status, .dirty_area = dirty_area,
      .image = vesk_capture::stream::imp::FrameImage(vesk_capture::stream::imp::PixelBuffer::create(w, h, w * 4, bytes))};
}

// The fake reader's answer; shared with the detached reading thread, which may outlive the test.
struct FakeReader {
  std::mutex mutex;  // guards answer
  std::optional<std::vector<vesk_store::archive::NewTextLine>> answer = std::vector<vesk_store::archive::NewTextLine>{};
};

class CaptureTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    auto steps = std::make_unique<CaptureSteps>(std::make_unique<FakeBackend>(screen_),
                                                std::make_unique<FakeSources>(session_),
                                                [reader = reader_](const vesk_capture::stream::imp::CgImage&) {
                                                  std::lock_guard lock(reader->mutex);
                                                  return reader->answer;
                                                });
    capture_ = steps.get();
    daemon_->steps = std::move(steps);
    steps_ = nullptr;
  }
  void TearDown() override {
    // The reader thread must see the queue closed before the test's reader goes.
    if (capture_ != nullptr) close_ocr_queue(*capture_->ocr_queue);
  }

  void reader_answers(std::optional<std::vector<vesk_store::archive::NewTextLine>> answer) {
    std::lock_guard lock(reader_->mutex);
    reader_->answer = std::move(answer);
  }

  // Feeds what lets capture start: setup done, permission, input.
  void start_capture() {
    using vesk_capture::lifecycle::Event;
    daemon_->feed(Event::Kind::SetupComplete);
    daemon_->feed(Event::Kind::PermissionGranted);
    daemon_->feed(Event::activity(clock_.wall_ms()));
  }

  void send_frame(vesk_capture::stream::Frame frame) {
    ASSERT_TRUE(backend().sender_);
    ASSERT_TRUE(backend().sender_->try_send(std::move(frame)));
  }

  FakeBackend& backend() { return static_cast<FakeBackend&>(capture_->control.backend()); }
  vesk_sqlite::Connection& sql() { return vesk_store::testing::connection_of(daemon_->store); }
  std::int64_t skips(std::string_view reason, std::int64_t at_ms) {
    auto counts = daemon_->store.skips_on(vesk_types::time::day_utc(at_ms));
    EXPECT_TRUE(counts);
    for (const auto& c : counts.value_or(std::vector<vesk_store::archive::SkipCount>{})) {
      if (c.reason == reason) return c.count;
    }
    return 0;
  }
  void set_rules(std::vector<vesk_store::blocklist::Rule> rules) {
    auto held = shared_->blocklist.lock();
    ASSERT_TRUE(held);
    **held = std::make_shared<const vesk_store::blocklist::Blocklist>(std::move(rules));
  }

  FakeScreen screen_;
  FakeSession session_;
  CaptureSteps* capture_ = nullptr;
  std::shared_ptr<FakeReader> reader_ = std::make_shared<FakeReader>();
};

}  // namespace vesk_daemon::testing
