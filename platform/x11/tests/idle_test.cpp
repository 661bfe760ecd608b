// The XScreenSaver idle probe against a private Xvfb server (skipped when Xvfb is missing).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "vesk_platform/idle.h"
#include "vesk_platform/x11_test_server.h"

namespace vesk_platform::idle {
namespace {

using namespace std::chrono_literals;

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
  std::this_thread::sleep_for(300ms);
  const double later = idle->seconds_since_last_input();
  ASSERT_FALSE(std::isnan(later));
  EXPECT_GE(later - first, 0.2);
}

TEST_F(XScreenSaver, ALostServerIsUnknownAndDoesNotEndTheProcess) {
  auto idle = xscreensaver_idle(*x_->name());
  ASSERT_FALSE(std::isnan(idle->seconds_since_last_input()));
  x_->stop();
  EXPECT_TRUE(std::isnan(idle->seconds_since_last_input()));
  EXPECT_TRUE(std::isnan(idle->seconds_since_last_input()));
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
