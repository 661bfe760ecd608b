// Texts of the machine's values: the inhibitor texts shown to the user, and names for logs and tests.

#include <ostream>

#include "vesk_base/enum_table.h"
#include "vesk_capture/lifecycle.h"

namespace vesk_capture::lifecycle {

namespace {

constexpr auto kInhibitorTexts = vesk_base::enum_table<Inhibitor>({
    {Inhibitor::Idle, "idle"},
    {Inhibitor::Locked, "locked"},
    {Inhibitor::DisplayAsleep, "display asleep"},
    {Inhibitor::SystemAsleep, "system asleep"},
    {Inhibitor::PausedByUser, "paused by user"},
    {Inhibitor::NoScreenRecordingPermission, "no screen-recording permission"},
    {Inhibitor::WaitingForSetup, "waiting for setup"},
    {Inhibitor::LastStartFailed, "the last start failed; retrying"},
});

constexpr auto kEventNames = vesk_base::enum_table<Event::Kind>({
    {Event::Kind::Activity, "Activity"},
    {Event::Kind::Tick, "Tick"},
    {Event::Kind::ScreenLocked, "ScreenLocked"},
    {Event::Kind::ScreenUnlocked, "ScreenUnlocked"},
    {Event::Kind::DisplaySlept, "DisplaySlept"},
    {Event::Kind::DisplayWoke, "DisplayWoke"},
    {Event::Kind::SystemSlept, "SystemSlept"},
    {Event::Kind::SystemWoke, "SystemWoke"},
    {Event::Kind::Paused, "Paused"},
    {Event::Kind::Resumed, "Resumed"},
    {Event::Kind::SetupComplete, "SetupComplete"},
    {Event::Kind::SetupRequired, "SetupRequired"},
    {Event::Kind::PermissionGranted, "PermissionGranted"},
    {Event::Kind::PermissionMissing, "PermissionMissing"},
    {Event::Kind::Started, "Started"},
    {Event::Kind::Stopped, "Stopped"},
    {Event::Kind::StartFailed, "StartFailed"},
    {Event::Kind::StartFailureCleared, "StartFailureCleared"},
});

constexpr auto kPhaseNames = vesk_base::enum_table<Phase>({
    {Phase::Stopped, "Stopped"},
    {Phase::Starting, "Starting"},
    {Phase::Running, "Running"},
    {Phase::Stopping, "Stopping"},
});

// Every value has its row: a table that misses one fails to compile.
static_assert(kInhibitorTexts.size() == kInhibitorPriority.size());
static_assert(kEventNames.size() == static_cast<std::size_t>(Event::Kind::StartFailureCleared) + 1);

std::string_view or_unknown(std::string_view text, std::string_view unknown) noexcept {
  return text.empty() ? unknown : text;
}

}  // namespace

std::string_view text(Inhibitor inhibitor) noexcept { return or_unknown(kInhibitorTexts.text(inhibitor), "unknown"); }

std::string_view name(Event::Kind kind) noexcept { return or_unknown(kEventNames.text(kind), "Unknown"); }

std::ostream& operator<<(std::ostream& os, Inhibitor inhibitor) { return os << text(inhibitor); }

std::ostream& operator<<(std::ostream& os, const Event& event) {
  os << name(event.kind);
  if (event.kind == Event::Kind::Activity || event.kind == Event::Kind::Tick) os << '(' << event.ms << ')';
  return os;
}

std::ostream& operator<<(std::ostream& os, Phase phase) { return os << or_unknown(kPhaseNames.text(phase), "Unknown"); }

std::ostream& operator<<(std::ostream& os, const Transition& transition) {
  if (transition.kind == Transition::Kind::Start) return os << "Start";
  return os << "Stop(" << text(transition.reason) << ')';
}

}  // namespace vesk_capture::lifecycle
