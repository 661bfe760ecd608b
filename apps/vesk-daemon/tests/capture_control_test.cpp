// Capture control over a fake screen: the stop table, the start back-off, the permission poll,
// timed pauses, dropped frames and the capture state sent to watchers.
#include <gtest/gtest.h>

#include "capture_fixture.h"

namespace vesk_daemon::testing {
namespace {

using vesk_capture::lifecycle::Event;
using vesk_capture::lifecycle::Inhibitor;

class CaptureControlTest : public CaptureTest {
 protected:
  CaptureControl& control() { return capture_->control; }
  std::vector<std::string> closed_reasons() {
    return sql().query<std::string>("SELECT coalesce(closed_reason, 'open') FROM segments ORDER BY id").value();
  }
};

TEST_F(CaptureControlTest, AStartOpensASegmentPerDisplayAndAStopClosesItWithTheInhibitorsReason) {
  struct Case {
    Inhibitor why;
    const char* closed;
    const char* skip;  // "" when none is counted
  };
  const Case cases[] = {
      {Inhibitor::Idle, "idle_stop", "idle_stopped"},
      {Inhibitor::Locked, "lock", "locked"},
      {Inhibitor::DisplayAsleep, "sleep", ""},
      {Inhibitor::SystemAsleep, "sleep", ""},
      {Inhibitor::PausedByUser, "idle_stop", ""},
      {Inhibitor::NoScreenRecordingPermission, "shutdown", "permission_missing"},
      {Inhibitor::WaitingForSetup, "shutdown", ""},
      {Inhibitor::LastStartFailed, "shutdown", ""},
  };
  const char* counted[] = {"idle_stopped", "locked", "permission_missing"};
  start_capture();
  for (const auto& c : cases) {
    SCOPED_TRACE(vesk_capture::lifecycle::text(c.why));
    if (!control().running()) daemon_->steps->carry_out(*daemon_, vesk_capture::lifecycle::Transition::start());
    ASSERT_TRUE(control().running());
    ASSERT_TRUE(shared_->capture.capturing.load());
    EXPECT_EQ(shared_->capture.live_displays.load(), 1u);
    EXPECT_EQ(closed_reasons().back(), "open");
    std::map<std::string, std::int64_t> before;
    for (const char* name : counted) before[name] = skips(name, clock_.wall_ms());

    daemon_->steps->stop_capture(*daemon_, c.why);
    EXPECT_FALSE(control().running());
    EXPECT_FALSE(control().frame_rx.has_value());
    EXPECT_TRUE(control().segments.empty());
    EXPECT_FALSE(shared_->capture.capturing.load());
    EXPECT_EQ(shared_->capture.live_displays.load(), 0u);
    EXPECT_EQ(closed_reasons().back(), c.closed);
    for (const char* name : counted) {
      EXPECT_EQ(skips(name, clock_.wall_ms()) - before[name], std::string(c.skip) == name ? 1 : 0) << name;
    }
  }
  EXPECT_EQ(screen_.stops, static_cast<int>(std::size(cases)));
}

TEST_F(CaptureControlTest, FailedStartsBackOffDoublingToSixtySecondsAndASuccessStartsOver) {
  screen_.displays_error = "no X server";
  const auto failed_start = [&] {
    const auto lines = lines_of([&] { start_capture(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[veskd] capture failed to start: no X server"), lines.end())
        << ::testing::PrintToString(lines);
  };
  failed_start();
  std::vector<std::int64_t> delays;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(control().retry_at);
    delays.push_back(std::chrono::duration_cast<std::chrono::seconds>(*control().retry_at - clock_.monotonic()).count());
    EXPECT_TRUE(daemon_->lifecycle.is_set(Inhibitor::LastStartFailed));
    // Not yet due: nothing happens.
    control().retry_if_backoff_elapsed(*daemon_);
    EXPECT_TRUE(control().retry_at);
    clock_.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(*control().retry_at - clock_.monotonic()));
    control().retry_if_backoff_elapsed(*daemon_);
  }
  EXPECT_EQ(delays, (std::vector<std::int64_t>{4, 8, 16, 32, 60, 60}));

  screen_.displays_error.reset();
  clock_.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(*control().retry_at - clock_.monotonic()));
  control().retry_if_backoff_elapsed(*daemon_);
  ASSERT_TRUE(control().running());
  EXPECT_FALSE(control().retry_at);
  EXPECT_FALSE(daemon_->lifecycle.is_set(Inhibitor::LastStartFailed));

  daemon_->steps->stop_capture(*daemon_, Inhibitor::Locked);
  screen_.start_error = "grab refused";
  daemon_->steps->carry_out(*daemon_, vesk_capture::lifecycle::Transition::start());
  ASSERT_TRUE(control().retry_at);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*control().retry_at - clock_.monotonic()).count(), 4);
}

TEST_F(CaptureControlTest, AStartWithoutPermissionWaitsForTheGrantAndTheRetry) {
  screen_.permitted = false;
  daemon_->permission_seen = PermissionSeen::granted;
  const auto lines = lines_of([&] { start_capture(); });
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[veskd] capture failed to start: screen-recording permission is not granted"),
            lines.end());
  EXPECT_TRUE(daemon_->lifecycle.is_set(Inhibitor::NoScreenRecordingPermission));
  EXPECT_TRUE(daemon_->lifecycle.is_set(Inhibitor::LastStartFailed));
  EXPECT_EQ(shared_->capture.inhibitor_bits.load(), daemon_->lifecycle.flags());

  // The poll sees the loss once, then nothing changes.
  EXPECT_EQ(lines_of([&] { control().poll_permission(*daemon_); }),
            (std::vector<std::string>{"[veskd] screen-recording permission was revoked"}));
  EXPECT_TRUE(lines_of([&] { control().poll_permission(*daemon_); }).empty());

  screen_.permitted = true;
  control().poll_permission(*daemon_);
  EXPECT_FALSE(control().running()) << "the failed start still holds capture down";
  clock_.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(*control().retry_at - clock_.monotonic()));
  control().retry_if_backoff_elapsed(*daemon_);
  EXPECT_TRUE(control().running());
}

TEST_F(CaptureControlTest, AnEventThatChangesNothingStillRefreshesTheInhibitorBits) {
  start_capture();
  ASSERT_TRUE(control().running());
  shared_->capture.inhibitor_bits.store(0xFF);
  daemon_->feed(Event::tick(clock_.wall_ms()));
  EXPECT_EQ(shared_->capture.inhibitor_bits.load(), daemon_->lifecycle.flags());
}

TEST_F(CaptureControlTest, TheStartExclusionTestFollowsTheRulesOfTheMoment) {
  start_capture();
  EXPECT_FALSE(screen_.start_test_excluded_last);
  daemon_->steps->stop_capture(*daemon_, Inhibitor::Locked);
  set_rules({{.pattern = "org.keepassxc.keepassxc", .kind = vesk_store::blocklist::RuleKind::bundle_id}});
  daemon_->steps->carry_out(*daemon_, vesk_capture::lifecycle::Transition::start());
  EXPECT_TRUE(screen_.start_test_excluded_last);
}

TEST_F(CaptureControlTest, TimedPausesEndOnlyWhenTheirTimeHasCome) {
  struct Case {
    const char* value;
    bool ends;
  };
  const std::int64_t now = clock_.wall_ms();
  const Case cases[] = {
      {"indefinite", false}, {"true", false}, {"off", false}, {"", false}, {"12x", false}, {"+", false},
      {"99999999999999999999", false}, {"9999999999999", false},
      {"0", true}, {"-5", true}, {"+1", true}, {"1750000000000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(daemon_->store.config_set("capture.paused", c.value, 1));
    ASSERT_TRUE(daemon_->store.config_set("injection.paused_until_ms", c.value, 1));
    ASSERT_TRUE(daemon_->store.config_set("injection.enabled", "false", 1));
    daemon_->feed(Event::Kind::Paused);
    const auto lines = lines_of([&] { control().expire_timed_pauses(*daemon_, now); });
    EXPECT_EQ(daemon_->store.config_get("capture.paused").value(), std::optional<std::string>(c.ends ? "off" : c.value));
    EXPECT_EQ(daemon_->store.config_get("injection.enabled").value(), std::optional<std::string>(c.ends ? "true" : "false"));
    EXPECT_EQ(daemon_->store.config_get("injection.paused_until_ms").value(),
              std::optional<std::string>(c.ends ? "" : c.value));
    EXPECT_EQ(daemon_->lifecycle.is_set(Inhibitor::PausedByUser), !c.ends);
    if (c.ends) {
      EXPECT_EQ(lines, (std::vector<std::string>{"[veskd] the timed capture pause ended",
                                                 "[veskd] the timed injection pause ended"}));
    }
  }
}

TEST_F(CaptureControlTest, DroppedFramesAreCountedOncePerTurnAsOcrBackpressure) {
  start_capture();
  const std::int64_t now = clock_.wall_ms();
  EXPECT_EQ(control().record_dropped_frames(*daemon_, now), 0u);
  screen_.dropped = 5;
  EXPECT_EQ(control().record_dropped_frames(*daemon_, now), 5u);
  EXPECT_EQ(skips("ocr_backpressure", now), 5);
  EXPECT_EQ(control().record_dropped_frames(*daemon_, now), 0u);
}

TEST_F(CaptureControlTest, AWatcherWhoseConnectionClosedIsDroppedAndTheOthersStillHear) {
  auto first = vesk_server::channel::bounded<vesk_server::proto::Response>(8);
  auto gone = vesk_server::channel::bounded<vesk_server::proto::Response>(8);
  auto last = vesk_server::channel::bounded<vesk_server::proto::Response>(8);
  ASSERT_TRUE(first && gone && last);
  auto& [first_tx, first_rx] = *first;
  auto& [gone_tx, gone_rx] = *gone;
  auto& [last_tx, last_rx] = *last;
  {
    auto watchers = shared_->watchers.lock();
    ASSERT_TRUE(watchers);
    (*watchers)->push_back(std::move(first_tx));
    (*watchers)->push_back(std::move(gone_tx));
    (*watchers)->push_back(std::move(last_tx));
  }
  { auto dropped = std::move(gone_rx); }
  start_capture();
  ASSERT_TRUE(control().running());
  for (auto* rx : {&first_rx, &last_rx}) {
    auto got = rx->try_recv().value;
    ASSERT_TRUE(got);
    const auto* capture = got->get_if<vesk_server::proto::Response::Capture>();
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->capturing);
    EXPECT_EQ(capture->displays, 1u);
    EXPECT_EQ(capture->reason, "resumed");
    EXPECT_TRUE(capture->permitted);
  }
  EXPECT_EQ((*shared_->watchers.lock())->size(), 2u);
  daemon_->steps->stop_capture(*daemon_, Inhibitor::DisplayAsleep);
  auto got = last_rx.try_recv().value;
  ASSERT_TRUE(got);
  EXPECT_EQ(got->get_if<vesk_server::proto::Response::Capture>()->reason, "display asleep");
}

}  // namespace
}  // namespace vesk_daemon::testing
