// Displays from a private Xvfb server's monitors.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "vesk_capture/displays.h"
#include "vesk_platform/x11_monitors.h"
#include "vesk_platform/x11_test_server.h"

namespace vesk_capture::displays {
namespace {

using vesk_platform::x11::TestServer;

class DisplaysX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<TestServer>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::unique_ptr<TestServer> x_;
};

const Display* named(const std::vector<Display>& ds, const std::string& uuid) {
  for (const auto& d : ds)
    if (d.uuid == uuid) return &d;
  return nullptr;
}

TEST_F(DisplaysX11, MonitorsBecomeDisplaysWithStableUuids) {
  // A split screen: the left half takes the output, the right half is a monitor of its own.
  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}, {.take_output = true}));
  ASSERT_TRUE(x_->add_monitor("RIGHT", {640, 0, 640, 800}));
  auto first = enumerate(*x_->name());
  ASSERT_TRUE(first) << first.error().debug();
  ASSERT_EQ(first->size(), 2u);

  const Display* left = named(*first, vesk_platform::x11::uuid_from_name("LEFT"));
  const Display* right = named(*first, vesk_platform::x11::uuid_from_name("RIGHT"));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->frame, (Rect{0, 0, 640, 800}));
  EXPECT_EQ(right->frame, (Rect{640, 0, 640, 800}));
  EXPECT_EQ(right->width, 640);
  EXPECT_EQ(right->pixel_height, 800u);
  EXPECT_TRUE(left->primary);
  EXPECT_FALSE(right->primary);
  EXPECT_NE(left->id, right->id);

  // The same monitors on another server keep their identities; their ids are the server's own.
  TestServer other;
  ASSERT_TRUE(other.name());
  ASSERT_TRUE(other.add_monitor("RIGHT", {640, 0, 640, 800}, {.take_output = true}));
  auto again = enumerate(*other.name());
  ASSERT_TRUE(again);
  EXPECT_NE(named(*again, right->uuid), nullptr);
  EXPECT_EQ(named(*again, left->uuid), nullptr);
}

std::size_t primaries(const std::vector<Display>& ds) {
  std::size_t n = 0;
  for (const auto& d : ds) n += d.primary ? 1 : 0;
  return n;
}

// Each area of the screen is captured once, and one display is the primary one.
TEST_F(DisplaysX11, EachAreaIsOneDisplayAndOneIsPrimary) {
  // Parts defined beside the server's own whole-screen monitor lie within it.
  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}));
  ASSERT_TRUE(x_->add_monitor("RIGHT", {640, 0, 640, 800}));
  auto parts = enumerate(*x_->name());
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].uuid, vesk_platform::x11::uuid_from_name("screen"));
  EXPECT_EQ((*parts)[0].frame, (Rect{0, 0, 1280, 800}));
  EXPECT_TRUE((*parts)[0].primary);

  // The output's own monitor, now the left half, mirrors LEFT: one display shows that area.
  ASSERT_TRUE(x_->add_monitor("OUTPUT", {0, 0, 640, 800}, {.take_output = true}));
  auto mirrored = enumerate(*x_->name());
  ASSERT_TRUE(mirrored);
  ASSERT_EQ(mirrored->size(), 2u);
  EXPECT_EQ(primaries(*mirrored), 1u);

  // Two monitors that only overlap both start at the origin: the RandR primary is the primary.
  ASSERT_TRUE(x_->add_monitor("TOP", {0, 0, 1280, 400}, {.primary = true}));
  auto overlapping = enumerate(*x_->name());
  ASSERT_TRUE(overlapping);
  ASSERT_EQ(overlapping->size(), 3u);
  EXPECT_EQ(primaries(*overlapping), 1u);
  const Display* top = named(*overlapping, vesk_platform::x11::uuid_from_name("TOP"));
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->primary);
}

TEST(DisplaysNoServer, NoDisplayMeansNoPermission) {
  auto result = enumerate(":65000");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), EnumError::Kind::NoPermission);
  EXPECT_EQ(result.error().text(), "screen-recording permission is not granted");
}

TEST(EnumErrorText, EachVariant) {
  const struct {
    EnumError error;
    const char* text;
    const char* debug;
  } cases[] = {
      {EnumError::no_permission(), "screen-recording permission is not granted", "NoPermission"},
      {EnumError::failed("boom \"x\""), "ScreenCaptureKit: boom \"x\"", "Failed(\"boom \\\"x\\\"\")"},
      {EnumError::timed_out(), "ScreenCaptureKit did not respond", "TimedOut"},
      {EnumError::unsupported(), "unsupported platform", "Unsupported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace vesk_capture::displays
