/*
 * Checks that a Capture sees events in order with their fields, hides them from the subscriber set
 * before it, and puts that subscriber back when it ends.
 */
#include "vesk_base/log.h"

#include <gtest/gtest.h>

namespace vesk_base::log {
namespace {

TEST(Log, CaptureSeesEventsAndRestoresPreviousSubscriber) {
  int outer = 0;
  auto previous = set_subscriber([&](const Event&) { ++outer; });
  {
    Capture capture;
    info("hello", {{"service", "vesk.store.user"}});
    warn("careful");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, Level::info);
    EXPECT_EQ(records[0].message, "hello");
    ASSERT_NE(records[0].field("service"), nullptr);
    EXPECT_EQ(*records[0].field("service"), "vesk.store.user");
    EXPECT_EQ(records[1].field("service"), nullptr);
    // Zero here and one after the block show that the capture replaced the outer subscriber, then
    // restored it.
    EXPECT_EQ(outer, 0);
  }
  info("after");
  EXPECT_EQ(outer, 1);
  set_subscriber(std::move(previous));
}

TEST(Log, LevelNamesAreLowercase) {
  EXPECT_EQ(level_name(Level::error), "error");
  EXPECT_EQ(level_name(Level::warn), "warn");
  EXPECT_EQ(level_name(Level::info), "info");
  EXPECT_EQ(level_name(Level::debug), "debug");
}

}  // namespace
}  // namespace vesk_base::log
