// What each event does to the inhibitors and the activity time, one table row per case.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "vesk_capture/lifecycle.h"

namespace vesk_capture::lifecycle {
namespace {

using K = Event::Kind;
using I = Inhibitor;

constexpr std::int64_t kIdleAfter = 60'000;

struct Row {
  const char* what;
  std::vector<Event> before;     // fed first, from a new machine
  Event event;                   // the event under test
  std::vector<Inhibitor> after;  // inhibitors afterwards, priority order
};

// A new machine with the permission granted and activity at 1000: no inhibitor remains.
std::vector<Event> clear_all() { return {K::PermissionGranted, Event::activity(1000)}; }

std::vector<Event> with(std::vector<Event> events) {
  auto out = clear_all();
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

class EventEffects : public ::testing::TestWithParam<Row> {};

TEST_P(EventEffects, SetsAndClearsTheInhibitorsOfTheTable) {
  const Row& row = GetParam();
  Lifecycle machine(kIdleAfter);
  for (Event e : row.before) machine.on(e);
  machine.on(row.event);
  EXPECT_EQ(machine.inhibitors(), row.after) << row.what;
}

const Row kRows[] = {
    {"new machine", {}, K::DisplayWoke, {I::NoScreenRecordingPermission, I::Idle}},
    {"activity clears idle", {K::PermissionGranted}, Event::activity(5), {}},
    {"tick before the idle time clears idle", with({Event::tick(1000 + kIdleAfter)}),
     Event::tick(1000 + kIdleAfter - 1), {}},
    {"tick at the idle time sets idle", clear_all(), Event::tick(1000 + kIdleAfter), {I::Idle}},
    {"tick long after sets idle", clear_all(), Event::tick(std::numeric_limits<std::int64_t>::max()), {I::Idle}},
    {"tick earlier than the activity is not idle", clear_all(), Event::tick(0), {}},
    {"lock", clear_all(), K::ScreenLocked, {I::Locked}},
    {"unlock clears lock and idle", with({K::ScreenLocked, Event::tick(1'000'000)}), K::ScreenUnlocked, {}},
    {"display sleep", clear_all(), K::DisplaySlept, {I::DisplayAsleep}},
    {"display wake", with({K::DisplaySlept}), K::DisplayWoke, {}},
    {"display wake leaves idle", with({K::DisplaySlept, Event::tick(1'000'000)}), K::DisplayWoke, {I::Idle}},
    {"system sleep sets sleep and idle", clear_all(), K::SystemSlept, {I::SystemAsleep, I::Idle}},
    {"system wake clears only sleep", with({K::SystemSlept}), K::SystemWoke, {I::Idle}},
    {"pause", clear_all(), K::Paused, {I::PausedByUser}},
    {"resume clears pause and idle", with({K::Paused, Event::tick(1'000'000)}), K::Resumed, {}},
    {"setup required", clear_all(), K::SetupRequired, {I::WaitingForSetup}},
    {"setup complete", with({K::SetupRequired}), K::SetupComplete, {}},
    {"permission missing", clear_all(), K::PermissionMissing, {I::NoScreenRecordingPermission}},
    {"permission granted", with({K::PermissionMissing}), K::PermissionGranted, {}},
    {"start failed", clear_all(), K::StartFailed, {I::LastStartFailed}},
    {"start failure cleared", with({K::StartFailed}), K::StartFailureCleared, {}},
    {"started changes no inhibitor", with({K::Paused}), K::Started, {I::PausedByUser}},
    {"stopped changes no inhibitor", with({K::Paused}), K::Stopped, {I::PausedByUser}},
    {"every inhibitor in priority order",
     with({Event::tick(1'000'000), K::ScreenLocked, K::DisplaySlept, K::SystemSlept, K::Paused,
           K::PermissionMissing, K::SetupRequired}),
     K::StartFailed,
     {I::WaitingForSetup, I::NoScreenRecordingPermission, I::LastStartFailed, I::PausedByUser, I::SystemAsleep,
      I::DisplayAsleep, I::Locked, I::Idle}},
    {"pause is listed before idle", with({Event::tick(1'000'000)}), K::Paused, {I::PausedByUser, I::Idle}},
};

INSTANTIATE_TEST_SUITE_P(Table, EventEffects, ::testing::ValuesIn(kRows));

TEST(LifecycleEvents, NewMachineStartsFromTheEpochWithTwoInhibitors) {
  Lifecycle machine(kIdleAfter);
  EXPECT_EQ(machine.last_activity_ms(), 0);
  EXPECT_EQ(machine.idle_after_ms(), kIdleAfter);
  EXPECT_EQ(machine.flags(), (1U << 0) | (1U << 5));
  EXPECT_EQ(machine.phase(), Phase::Stopped);
}

TEST(LifecycleEvents, FlagsUseTheInhibitorNumberAsBit) {
  Lifecycle machine(kIdleAfter);
  for (Event e : clear_all()) machine.on(e);
  machine.on(K::StartFailed);
  machine.on(K::ScreenLocked);
  EXPECT_EQ(machine.flags(), (1U << 7) | (1U << 1));
}

TEST(LifecycleEvents, SystemSleepForgetsTheLastActivity) {
  Lifecycle machine(kIdleAfter);
  for (Event e : clear_all()) machine.on(e);
  machine.on(K::SystemSlept);
  EXPECT_EQ(machine.last_activity_ms(), std::numeric_limits<std::int64_t>::min());
  machine.on(K::SystemWoke);
  // The distance to the forgotten activity saturates instead of overflowing to a negative value.
  machine.on(Event::tick(0));
  EXPECT_TRUE(machine.is_set(I::Idle));
  machine.on(Event::tick(1001));
  EXPECT_TRUE(machine.is_set(I::Idle));
  machine.on(Event::activity(1002));
  EXPECT_EQ(machine.last_activity_ms(), 1002);
  EXPECT_TRUE(machine.inhibitors().empty());
}

TEST(LifecycleEvents, InhibitorTexts) {
  const std::pair<Inhibitor, std::string_view> expected[] = {
      {I::Idle, "idle"},
      {I::Locked, "locked"},
      {I::DisplayAsleep, "display asleep"},
      {I::SystemAsleep, "system asleep"},
      {I::PausedByUser, "paused by user"},
      {I::NoScreenRecordingPermission, "no screen-recording permission"},
      {I::WaitingForSetup, "waiting for setup"},
      {I::LastStartFailed, "the last start failed; retrying"},
  };
  for (auto [inhibitor, want] : expected) EXPECT_EQ(text(inhibitor), want);
}

}  // namespace
}  // namespace vesk_capture::lifecycle
