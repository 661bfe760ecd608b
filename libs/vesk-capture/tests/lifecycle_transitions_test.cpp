// Start and stop decisions: event sequences with the answer and the phase after every step.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/lifecycle.h"

namespace vesk_capture::lifecycle {
namespace {

using K = Event::Kind;
using I = Inhibitor;

// Idle threshold in the same ms as tick and activity times: running from activity at 1000, a tick
// at 60,999 keeps running and one at 61,000 stops, so idle means tick minus last activity at or
// above this value.
constexpr std::int64_t kIdleAfter = 60'000;
constexpr auto kNone = std::nullopt;
constexpr Transition kStart = Transition::start();
// Shorthand so script rows read stop(I::Locked) rather than the full factory call.
constexpr Transition stop(Inhibitor why) { return Transition::stop(why); }

// One scripted step: the event fed to on, the answer on must return, and the phase the machine
// must be in afterwards.
struct Step {
  Event event;
  std::optional<Transition> answer;
  Phase phase;
};

struct Script {
  const char* what;
  std::vector<Step> steps;
};

// From a new machine to a running one.
std::vector<Step> to_running() {
  return {
      {K::PermissionGranted, kNone, Phase::Stopped},
      {Event::activity(1000), kStart, Phase::Starting},
      {K::Started, kNone, Phase::Running},
  };
}

// Every script built here begins from Running, with the last activity at 1000 ms, which the idle
// tick times depend on.
std::vector<Step> running_then(std::vector<Step> more) {
  auto steps = to_running();
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

class Sequences : public ::testing::TestWithParam<Script> {};

// A fresh machine per script; the trace names the script, step index and event so a failure points
// at one step.
TEST_P(Sequences, AnswerAndPhaseAfterEachEvent) {
  const Script& script = GetParam();
  Lifecycle machine(kIdleAfter);
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    const Step& step = script.steps[i];
    SCOPED_TRACE(::testing::Message() << script.what << ", step " << i << ": " << step.event);
    EXPECT_EQ(machine.on(step.event), step.answer);
    EXPECT_EQ(machine.phase(), step.phase);
  }
}

// Patterns the scripts pin down: activity seen before permission is remembered, so
// PermissionGranted alone starts; while Stopping, events only update inhibitors and the decision
// is taken on Stopped, which starts at once if nothing holds it down; an inhibitor set while
// Starting stops on Started; after SystemWoke, Idle stays set until activity, unlock or resume,
// whichever arrives; a failed start holds until StartFailureCleared, and any other inhibitor such
// as missing permission must clear too.
const Script kScripts[] = {
    {"a new machine starts only once permission and activity have both come, in that order",
     {{Event::activity(10), kNone, Phase::Stopped},
      {Event::tick(20), kNone, Phase::Stopped},
      {K::PermissionGranted, kStart, Phase::Starting}}},
    {"a new machine starts only once permission and activity have both come, activity last", to_running()},
    {"a tick on a new machine with permission keeps it idle",
     {{K::PermissionGranted, kNone, Phase::Stopped}, {Event::tick(kIdleAfter), kNone, Phase::Stopped}}},
    {"locking while running stops for the lock",
     running_then({{K::ScreenLocked, stop(I::Locked), Phase::Stopping}, {K::Stopped, kNone, Phase::Stopped}})},
    {"locking while setup is required stops for setup",
     running_then({{K::SetupRequired, stop(I::WaitingForSetup), Phase::Stopping},
                   {K::ScreenLocked, kNone, Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped}})},
    {"unlocking restarts",
     running_then({{K::ScreenLocked, stop(I::Locked), Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped},
                   {K::ScreenUnlocked, kStart, Phase::Starting},
                   {K::Started, kNone, Phase::Running}})},
    {"idle tick stops, activity restarts",
     running_then({{Event::tick(1000 + kIdleAfter - 1), kNone, Phase::Running},
                   {Event::tick(1000 + kIdleAfter), stop(I::Idle), Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped},
                   {Event::tick(1000 + kIdleAfter + 5), kNone, Phase::Stopped},
                   {Event::activity(1000 + kIdleAfter + 6), kStart, Phase::Starting}})},
    {"system sleep and wake stay stopped until activity",
     running_then({{K::SystemSlept, stop(I::SystemAsleep), Phase::Stopping},
                   {K::SystemWoke, kNone, Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped},
                   {Event::tick(2000), kNone, Phase::Stopped},
                   {Event::activity(2001), kStart, Phase::Starting}})},
    {"system wake is held down by idle until unlock",
     running_then({{K::SystemSlept, stop(I::SystemAsleep), Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped},
                   {K::ScreenLocked, kNone, Phase::Stopped},
                   {K::SystemWoke, kNone, Phase::Stopped},
                   {K::ScreenUnlocked, kStart, Phase::Starting}})},
    {"system wake is held down by idle until resume",
     running_then({{K::Paused, stop(I::PausedByUser), Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped},
                   {K::SystemSlept, kNone, Phase::Stopped},
                   {K::SystemWoke, kNone, Phase::Stopped},
                   {K::Resumed, kStart, Phase::Starting}})},
    {"the stop names the strongest inhibitor set at that moment",
     running_then({{K::PermissionMissing, stop(I::NoScreenRecordingPermission), Phase::Stopping}})},
    {"an event that clears the reason while stopping starts again on Stopped",
     running_then({{K::Paused, stop(I::PausedByUser), Phase::Stopping},
                   {K::Resumed, kNone, Phase::Stopping},
                   {K::Stopped, kStart, Phase::Starting}})},
    {"an inhibitor set while starting stops on Started",
     {{K::PermissionGranted, kNone, Phase::Stopped},
      {Event::activity(1000), kStart, Phase::Starting},
      {K::ScreenLocked, kNone, Phase::Starting},
      {K::Started, stop(I::Locked), Phase::Stopping}}},
    {"a failed start waits for the failure to be cleared",
     {{K::PermissionGranted, kNone, Phase::Stopped},
      {Event::activity(1000), kStart, Phase::Starting},
      {K::StartFailed, kNone, Phase::Starting},
      {K::Stopped, kNone, Phase::Stopped},
      {Event::tick(1001), kNone, Phase::Stopped},
      {K::StartFailureCleared, kStart, Phase::Starting},
      {K::Started, kNone, Phase::Running}}},
    {"a start failed for lack of permission waits for both",
     {{K::PermissionGranted, kNone, Phase::Stopped},
      {Event::activity(1000), kStart, Phase::Starting},
      {K::StartFailed, kNone, Phase::Starting},
      {K::PermissionMissing, kNone, Phase::Starting},
      {K::Stopped, kNone, Phase::Stopped},
      {K::StartFailureCleared, kNone, Phase::Stopped},
      {K::PermissionGranted, kStart, Phase::Starting}}},
    {"Started while stopped changes nothing",
     {{K::Started, kNone, Phase::Stopped}, {K::Stopped, kNone, Phase::Stopped}}},
    {"Stopped while running changes nothing", running_then({{K::Stopped, kNone, Phase::Running}})},
    {"Started while stopping changes nothing",
     running_then({{K::Paused, stop(I::PausedByUser), Phase::Stopping},
                   {K::Started, kNone, Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped}})},
    {"events that change nothing while running answer nothing",
     running_then({{Event::activity(5000), kNone, Phase::Running},
                   {K::DisplayWoke, kNone, Phase::Running},
                   {K::Resumed, kNone, Phase::Running},
                   {K::Started, kNone, Phase::Running}})},
    {"display sleep stops and wake restarts",
     running_then({{K::DisplaySlept, stop(I::DisplayAsleep), Phase::Stopping},
                   {K::Stopped, kNone, Phase::Stopped},
                   {K::DisplayWoke, kStart, Phase::Starting}})},
    {"setup completes after onboarding",
     {{K::SetupRequired, kNone, Phase::Stopped},
      {K::PermissionGranted, kNone, Phase::Stopped},
      {Event::activity(1), kNone, Phase::Stopped},
      {K::SetupComplete, kStart, Phase::Starting}}},
};

// Each script becomes its own parameterised case, so one failing script does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, Sequences, ::testing::ValuesIn(kScripts));

}  // namespace
}  // namespace vesk_capture::lifecycle
