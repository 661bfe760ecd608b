// The XScreenSaver idle probe against a private Xvfb server (skipped when Xvfb is missing).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vesk_platform/idle.h"
#include "vesk_platform/x11_connection.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_testing/wait.h"

namespace vesk_platform::idle {
namespace {

class XScreenSaver : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x11::TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<x11::TestServer>(64, 64);
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::unique_ptr<x11::TestServer> x_;
};

TEST_F(XScreenSaver, IdleTimeGrowsWithoutInput) {
  auto idle = xscreensaver_idle(*x_->name());
  const double first = idle->seconds_since_last_input();
  ASSERT_FALSE(std::isnan(first));
  EXPECT_GE(first, 0.0);
  double later = first;
  EXPECT_TRUE(vesk_testing::wait_until([&] {
    later = idle->seconds_since_last_input();
    return std::isnan(later) || later - first >= 0.2;
  }));
  ASSERT_FALSE(std::isnan(later));
}

TEST_F(XScreenSaver, ALostServerIsUnknownAndIsAskedNothingMore) {
  const std::uint64_t before = x11::requests_after_loss();
  {
    auto idle = xscreensaver_idle(*x_->name());
    ASSERT_FALSE(std::isnan(idle->seconds_since_last_input()));
    x_->stop();
    // Asked again it would open a new connection, which may reach another test's server that has
    // taken over the display number; the lost one is closed with the probe.
    EXPECT_TRUE(std::isnan(idle->seconds_since_last_input()));
  }
  EXPECT_EQ(x11::requests_after_loss(), before);
}

TEST(XScreenSaverNoDisplay, NoServerIsUnknown) {
  EXPECT_TRUE(std::isnan(xscreensaver_idle(":65000")->seconds_since_last_input()));
}

TEST(FakeInputIdleTest, AnswersWhatWasSet) {
  FakeInputIdle fake(3.5);
  EXPECT_EQ(fake.seconds_since_last_input(), 3.5);
  fake.set(0.25);
  EXPECT_EQ(fake.seconds_since_last_input(), 0.25);
}

}  // namespace
}  // namespace vesk_platform::idle
