// Capture streams against a private Xvfb server: frames per display, what a still screen hands
// over, drops on a full channel, excluded windows blacked out, refreshing the exclusions, and a
// server that goes away under a running stream.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "vesk_capture/change.h"
#include "vesk_capture/displays.h"
#include "vesk_capture/stream.h"
#include "vesk_capture/windows_list.h"
#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_monitors.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_platform/x11_window_list.h"
#include "vesk_testing/wait.h"

namespace vesk_capture::stream::imp {
namespace {

using namespace std::chrono_literals;
using vesk_platform::x11::TestServer;

constexpr auto kInterval = 50ms;

class StreamX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
    source_ = {*x_->name(), kInterval};
  }

  // The display covering `rect`, added as a monitor. The first one takes the screen's output, so
  // that the server's own whole-screen monitor, which would cover it, goes away.
  displays::Display monitor(const std::string& name, vesk_platform::x11::PixelRect rect) {
    EXPECT_TRUE(x_->add_monitor(name, rect, {.take_output = monitors_added_++ == 0}));
    auto all = displays::enumerate(*x_->name());
    EXPECT_TRUE(all);
    for (const auto& d : *all)
      if (d.frame == displays::Rect{double(rect.x), double(rect.y), double(rect.width), double(rect.height)} &&
          d.uuid == vesk_platform::x11::uuid_from_name(name))
        return d;
    ADD_FAILURE() << "monitor " << name << " not found";
    return {};
  }

  static std::optional<Frame> next_frame(FrameReceiver& rx, std::chrono::milliseconds within = 3s) {
    auto got = rx.recv_timeout(within);
    if (!got) return std::nullopt;
    return std::move(*got);
  }

  // The next frame that shows nothing new: none of it dirty, or nothing said about it.
  static std::optional<Frame> next_quiet_frame(FrameReceiver& rx) {
    for (int i = 0; i < 20; ++i) {
      auto f = next_frame(rx);
      if (!f) return std::nullopt;
      if (!f->dirty_area || *f->dirty_area == 0.0) return f;
    }
    return std::nullopt;
  }

  // Waits until every sender of the channel is gone: a stream's capture thread has ended.
  static bool disconnected(FrameReceiver& rx) {
    return vesk_testing::wait_until([&] {
      auto got = rx.try_recv();
      return !got && got.error() == vesk_base::channel::TryRecvError::disconnected;
    });
  }

  static const std::uint8_t* pixel(const Frame& f, std::uint32_t x, std::uint32_t y) {
    const auto* b = f.image.buffer();
    return b->base_address() + y * b->bytes_per_row() + 4 * x;
  }

  std::unique_ptr<TestServer> x_;
  CaptureSource source_;
  int monitors_added_ = 0;
};

TEST_F(StreamX11, EachDisplayDeliversFramesOfItsSize) {
  const auto left = monitor("LEFT", {0, 0, 640, 800});
  const auto right = monitor("RIGHT", {640, 0, 320, 200});
  auto [tx, rx] = channel(8);
  auto streams = start_all({left, right}, tx, [](auto) { return false; }, source_);
  ASSERT_TRUE(streams) << streams.error().debug();
  ASSERT_EQ(streams->size(), 2u);
  EXPECT_EQ((*streams)[0].display_id(), left.id);

  bool seen_left = false;
  bool seen_right = false;
  std::int64_t last_pts = 0;
  for (int i = 0; i < 20 && !(seen_left && seen_right); ++i) {
    auto f = next_frame(rx);
    ASSERT_TRUE(f);
    const bool is_left = f->display_id == left.id;
    ASSERT_TRUE(is_left || f->display_id == right.id);
    EXPECT_EQ(f->width, is_left ? 640u : 320u);
    EXPECT_EQ(f->height, is_left ? 800u : 200u);
    EXPECT_GT(f->pts_ns, 0);
    EXPECT_LE(f->pts_ns, monotonic_ns());
    if (is_left) {
      EXPECT_GE(f->pts_ns, last_pts);
      last_pts = f->pts_ns;
    }
    ASSERT_NE(f->image.buffer(), nullptr);
    EXPECT_EQ(pixel(*f, 0, 0)[3], 0xFF);
    seen_left |= is_left;
    seen_right |= !is_left;
  }
  EXPECT_TRUE(seen_left && seen_right);
  for (Stream& s : *streams) std::move(s).stop();
}

TEST_F(StreamX11, DirtyAreaFollowsWhatChanged) {
  const auto d = monitor("D", {0, 0, 400, 300});
  const std::uint32_t w = x_->create_window({.area = {10, 10, 100, 50}, .color = 0x00FF00, .class_name = "W"});
  auto [tx, rx] = channel(64);
  auto stream = Stream::start(d, {}, tx, source_);
  ASSERT_TRUE(stream);
  auto first = next_frame(rx);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dirty_area, 400.0 * 300.0);  // nothing known yet: the whole frame
  // An unchanged screen is a complete frame that says nothing about dirty areas.
  auto quiet = next_frame(rx);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->dirty_area, std::nullopt);
  EXPECT_EQ(quiet->status, kStatusComplete);

  x_->set_color(w, 0xFF0000);
  bool saw_change = false;
  for (int i = 0; i < 10 && !saw_change; ++i) {
    auto f = next_frame(rx);
    ASSERT_TRUE(f);
    if (f->dirty_area && *f->dirty_area > 0) {
      EXPECT_LE(*f->dirty_area, 100.0 * 50.0);
      const std::uint8_t* p = pixel(*f, 50, 30);
      EXPECT_EQ(p[2], 0xFF);  // red
      EXPECT_EQ(p[1], 0x00);
      saw_change = true;
    }
  }
  EXPECT_TRUE(saw_change);
  std::move(*stream).stop();
}

// The detector's periodic floor applies to a still screen: kept again once the interval passed.
TEST_F(StreamX11, AStillScreenIsKeptAgainOnceTheFloorPasses) {
  const auto d = monitor("D", {0, 0, 400, 300});
  x_->create_window({.area = {0, 0, 200, 300}, .color = 0xFFFFFF});
  auto [tx, rx] = channel(64);
  auto stream = Stream::start(d, {}, tx, source_);
  ASSERT_TRUE(stream);
  auto first = next_frame(rx);
  ASSERT_TRUE(first);
  change::Detector detector;
  ASSERT_TRUE(detector.should_keep(*first, 1'000));
  auto still = next_quiet_frame(rx);
  ASSERT_TRUE(still);
  EXPECT_FALSE(detector.should_keep(*still, 60'000));  // the same screen within the interval
  EXPECT_TRUE(detector.should_keep(*still, 121'000));  // the floor
  EXPECT_FALSE(detector.should_keep(*still, 122'000));
  std::move(*stream).stop();
}

// Frames the pipeline never saw (a full channel, an exclusion update) leave a still screen that
// shows something new: it is recorded all the same.
TEST_F(StreamX11, AStillScreenWhoseChangeWasDroppedIsRecorded) {
  const auto d = monitor("D", {0, 0, 400, 300});
  const std::uint32_t left = x_->create_window({.area = {0, 0, 200, 300}, .color = 0xFFFFFF});
  const std::uint32_t right = x_->create_window({.area = {200, 0, 200, 300}, .color = 0x000000});
  auto [tx, rx] = channel(64);
  auto stream = Stream::start(d, {}, tx, source_);
  ASSERT_TRUE(stream);

  // The display's first frame is dropped: a fresh detector meets only still frames.
  ASSERT_TRUE(next_frame(rx));
  auto still = next_quiet_frame(rx);
  ASSERT_TRUE(still);
  change::Detector fresh;
  EXPECT_TRUE(fresh.should_keep(*still, 5'000));

  // A kept screen, then a change whose frames are dropped, then stillness.
  change::Detector detector;
  ASSERT_TRUE(detector.should_keep(*still, 10'000));
  x_->set_color(left, 0x000000);
  x_->set_color(right, 0xFFFFFF);
  std::optional<Frame> changed;
  for (int i = 0; i < 20 && !changed; ++i) {
    auto f = next_frame(rx);
    ASSERT_TRUE(f);
    if (f->dirty_area && *f->dirty_area > 0) changed = std::move(f);
  }
  ASSERT_TRUE(changed);
  auto after = next_quiet_frame(rx);
  ASSERT_TRUE(after);
  EXPECT_EQ(pixel(*after, 100, 100)[0], 0x00);  // it shows the change
  EXPECT_TRUE(detector.should_keep(*after, 11'000));
  std::move(*stream).stop();
}

TEST_F(StreamX11, AFullChannelDropsAndCountsWithoutBlocking) {
  const auto d = monitor("D", {0, 0, 64, 64});
  auto [tx, rx] = channel(1);
  auto stream = Stream::start(d, {}, tx, source_);
  ASSERT_TRUE(stream);
  EXPECT_TRUE(vesk_testing::wait_until([&] { return stream->dropped() >= 3; }));
  const auto before = std::chrono::steady_clock::now();
  std::move(*stream).stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);  // the producer never waited on the channel
  auto kept = rx.try_recv();
  EXPECT_TRUE(kept);
}

TEST_F(StreamX11, ExcludedWindowsAreBlackInEveryFrame) {
  const auto d = monitor("D", {0, 0, 400, 300});
  const std::uint32_t vault = x_->create_window(
      {.area = {20, 20, 100, 80}, .color = 0xFFFFFF, .title = "Vault", .class_name = "Bitwarden"});
  x_->create_window({.area = {200, 20, 100, 80}, .color = 0xFFFFFF, .title = "Notes", .class_name = "Notes"});
  ASSERT_NE(vault, 0u);
  auto [tx, rx] = channel(16);
  auto streams = start_all({d}, tx, [](std::optional<std::string_view> id) { return id == "com.bitwarden.desktop"; },
                           source_);
  ASSERT_TRUE(streams);
  ASSERT_EQ(streams->size(), 1u);
  Stream& stream = (*streams)[0];
  EXPECT_EQ(stream.excluded(), std::vector<std::uint32_t>{vault});

  auto check = [&](const Frame& f, std::int32_t vault_x) {
    for (std::uint32_t y = 20; y < 100; y += 7)
      for (std::int32_t x = vault_x; x < vault_x + 100; x += 9) {
        const std::uint8_t* p = pixel(f, static_cast<std::uint32_t>(x), y);
        ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
      }
    EXPECT_EQ(pixel(f, 250, 60)[0], 0xFF);  // the other window stays visible
  };
  for (int i = 0; i < 3; ++i) {
    auto f = next_frame(rx);
    ASSERT_TRUE(f);
    check(*f, 20);
  }
  // The blackout follows the window when it moves.
  x_->move_window(vault, {60, 20, 100, 80});
  const std::int64_t moved_at = monotonic_ns();
  std::optional<Frame> moved;
  while (!moved || moved->pts_ns <= moved_at) {  // a frame begun after the move
    moved = next_frame(rx);
    ASSERT_TRUE(moved);
  }
  check(*moved, 60);
  std::move(stream).stop();
}

TEST_F(StreamX11, RefreshingTheExclusions) {
  const auto d = monitor("D", {0, 0, 400, 300});
  const std::uint32_t a = x_->create_window({.area = {0, 0, 100, 100}, .title = "A", .class_name = "A"});
  auto [tx, rx] = channel(4);
  auto stream = Stream::start(d, {}, std::move(tx), source_);
  ASSERT_TRUE(stream);
  auto windows = vesk_platform::x11::x11_window_source(*x_->name());

  const exclusion::WindowTest none = [](const windows::WindowInfo&) { return false; };
  const exclusion::WindowTest only_a = [&](const windows::WindowInfo& w) { return w.number == a; };
  EXPECT_FALSE(stream->refresh_exclusions(windowlist::snapshot(*windows), none));
  EXPECT_EQ(stream->last_filter_update_ns(), 0);

  EXPECT_TRUE(stream->refresh_exclusions(windowlist::snapshot(*windows), only_a));
  EXPECT_EQ(stream->excluded(), std::vector<std::uint32_t>{a});
  EXPECT_GT(stream->last_filter_update_ns(), 0);
  EXPECT_LE(stream->last_filter_update_ns(), monotonic_ns());
  EXPECT_FALSE(stream->refresh_exclusions(windowlist::snapshot(*windows), only_a));

  // Frames grabbed after the update have the window black.
  const std::int64_t updated = stream->last_filter_update_ns();
  for (int i = 0; i < 10; ++i) {
    auto f = next_frame(rx);
    ASSERT_TRUE(f);
    if (f->pts_ns <= updated) continue;
    EXPECT_EQ(pixel(*f, 50, 50)[0], 0);
    break;
  }

  // An excluded window covering the display skips every frame, also with the set unchanged.
  const std::uint32_t cover = x_->create_window({.area = {0, 0, 400, 250}, .title = "C", .class_name = "C"});
  const exclusion::WindowTest a_and_cover = [&](const windows::WindowInfo& w) { return w.number == a || w.number == cover; };
  EXPECT_TRUE(stream->refresh_exclusions(windowlist::snapshot(*windows), a_and_cover));
  EXPECT_TRUE(stream->refresh_exclusions(windowlist::snapshot(*windows), a_and_cover));

  // When the change cannot be put in force, frames are skipped until it can.
  x_->stop();
  windowlist::WindowSnapshot fake;
  fake.windows.push_back(windows::WindowInfo{.number = 77, .bounds = {0, 0, 10, 10}});
  const exclusion::WindowTest all = [](const windows::WindowInfo&) { return true; };
  ASSERT_TRUE(disconnected(rx));  // the capture thread noticed the lost server and ended
  EXPECT_TRUE(stream->refresh_exclusions(fake, all));
  EXPECT_TRUE(stream->dropping());
  EXPECT_NE(stream->excluded(), std::vector<std::uint32_t>{77});
  // Also once the wanted set equals the one in force again.
  windowlist::WindowSnapshot same;
  same.windows.push_back(windows::WindowInfo{.number = a, .bounds = {0, 0, 10, 10}});
  same.windows.push_back(windows::WindowInfo{.number = cover, .bounds = {20, 20, 10, 10}});
  EXPECT_TRUE(stream->refresh_exclusions(same, all));
  std::move(*stream).stop();
}

// At a logout the server goes away under running streams and the daemon's monitor queries.
TEST_F(StreamX11, ALostServerEndsTheStreamAndIsAskedNothingMore) {
  const auto d = monitor("D", {0, 0, 64, 64});
  const std::uint64_t before = vesk_platform::x11::requests_after_loss();
  {
    auto connection = vesk_platform::x11::Connection::open(*x_->name());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(vesk_platform::x11::list_monitors(*connection));
    auto [tx, rx] = channel(4);
    auto stream = Stream::start(d, {}, std::move(tx), source_);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(next_frame(rx));
    x_->stop();
    EXPECT_TRUE(disconnected(rx));
    EXPECT_FALSE(vesk_platform::x11::list_monitors(*connection));
    EXPECT_FALSE(vesk_platform::x11::list_monitors(*connection));
    std::move(*stream).stop();
  }
  EXPECT_EQ(vesk_platform::x11::requests_after_loss(), before);
}

TEST_F(StreamX11, DisplaysTheServerNoLongerHasAreSkipped) {
  const auto d = monitor("D", {0, 0, 64, 64});
  displays::Display missing = d;
  missing.id = 0x7ffffff0;
  auto [tx, rx] = channel(4);
  auto streams = start_all({missing, d}, tx, {}, source_);
  ASSERT_TRUE(streams);
  ASSERT_EQ(streams->size(), 1u);
  EXPECT_EQ((*streams)[0].display_id(), d.id);

  // A display outside the screen cannot start, and nothing stays running.
  displays::Display outside = d;
  outside.frame = {5000, 5000, 64, 64};
  auto failed = start_all({d, outside}, tx, {}, source_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), StreamError::Kind::Start);
  EXPECT_EQ(failed.error().text(), "could not start the stream: the area lies outside the X screen");
}

TEST(StreamErrorText, EachVariant) {
  const struct {
    StreamError error;
    const char* text;
    const char* debug;
  } cases[] = {
      {StreamError::start("timed out"), "could not start the stream: timed out", "Start(\"timed out\")"},
      {StreamError::add_output("no"), "could not attach the stream output: no", "AddOutput(\"no\")"},
      {StreamError::no_display(), "no SCDisplay matched", "NoDisplay"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace vesk_capture::stream::imp
