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
  ASSERT_TRUE(x_->add_monitor("LEFT", {0, 0, 640, 800}));
  ASSERT_TRUE(x_->add_monitor("RIGHT", {640, 0, 640, 800}));
  auto first = enumerate(*x_->name());
  ASSERT_TRUE(first) << first.error().debug();
  ASSERT_EQ(first->size(), 3u);  // Xvfb keeps its own whole-screen monitor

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
  std::set<std::uint32_t> ids;
  for (const auto& d : *first) ids.insert(d.id);
  EXPECT_EQ(ids.size(), 3u);

  // The same monitors on another server keep their identities; their ids are the server's own.
  TestServer other;
  ASSERT_TRUE(other.name());
  ASSERT_TRUE(other.add_monitor("RIGHT", {640, 0, 640, 800}));
  auto again = enumerate(*other.name());
  ASSERT_TRUE(again);
  EXPECT_NE(named(*again, right->uuid), nullptr);
  EXPECT_EQ(named(*again, left->uuid), nullptr);
}

TEST(DisplaysNoServer, NoDisplayMeansNoPermission) {
  auto result = enumerate(":65000");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), EnumError::Kind::NoPermission);
  EXPECT_EQ(result.error().text(), "screen-recording permission is not granted");
}

TEST(EnumErrorText, EachVariant) {
  EXPECT_EQ(EnumError::failed("boom").text(), "ScreenCaptureKit: boom");
  EXPECT_EQ(EnumError::failed("boom").debug(), "Failed(\"boom\")");
  EXPECT_EQ(EnumError::timed_out().text(), "ScreenCaptureKit did not respond");
  EXPECT_EQ(EnumError::unsupported().text(), "unsupported platform");
}

}  // namespace
}  // namespace vesk_capture::displays
