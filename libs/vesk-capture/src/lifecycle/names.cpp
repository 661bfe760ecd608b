// Texts of the machine's values: the inhibitor texts shown to the user, and names for logs and tests.

#include <ostream>

#include "vesk_capture/lifecycle.h"

namespace vesk_capture::lifecycle {

std::string_view text(Inhibitor inhibitor) noexcept {
  switch (inhibitor) {
    case Inhibitor::Idle: return "idle";
    case Inhibitor::Locked: return "locked";
    case Inhibitor::DisplayAsleep: return "display asleep";
    case Inhibitor::SystemAsleep: return "system asleep";
    case Inhibitor::PausedByUser: return "paused by user";
    case Inhibitor::NoScreenRecordingPermission: return "no screen-recording permission";
    case Inhibitor::WaitingForSetup: return "waiting for setup";
    case Inhibitor::LastStartFailed: return "the last start failed; retrying";
  }
  return "unknown";
}

std::string_view name(Event::Kind kind) noexcept {
  using K = Event::Kind;
  switch (kind) {
    case K::Activity: return "Activity";
    case K::Tick: return "Tick";
    case K::ScreenLocked: return "ScreenLocked";
    case K::ScreenUnlocked: return "ScreenUnlocked";
    case K::DisplaySlept: return "DisplaySlept";
    case K::DisplayWoke: return "DisplayWoke";
    case K::SystemSlept: return "SystemSlept";
    case K::SystemWoke: return "SystemWoke";
    case K::Paused: return "Paused";
    case K::Resumed: return "Resumed";
    case K::SetupComplete: return "SetupComplete";
    case K::SetupRequired: return "SetupRequired";
    case K::PermissionGranted: return "PermissionGranted";
    case K::PermissionMissing: return "PermissionMissing";
    case K::Started: return "Started";
    case K::Stopped: return "Stopped";
    case K::StartFailed: return "StartFailed";
    case K::StartFailureCleared: return "StartFailureCleared";
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& os, Inhibitor inhibitor) { return os << text(inhibitor); }

std::ostream& operator<<(std::ostream& os, const Event& event) {
  os << name(event.kind);
  if (event.kind == Event::Kind::Activity || event.kind == Event::Kind::Tick) os << '(' << event.ms << ')';
  return os;
}

std::ostream& operator<<(std::ostream& os, Phase phase) {
  switch (phase) {
    case Phase::Stopped: return os << "Stopped";
    case Phase::Starting: return os << "Starting";
    case Phase::Running: return os << "Running";
    case Phase::Stopping: return os << "Stopping";
  }
  return os << "Unknown";
}

std::ostream& operator<<(std::ostream& os, const Transition& transition) {
  if (transition.kind == Transition::Kind::Start) return os << "Start";
  return os << "Stop(" << text(transition.reason) << ')';
}

}  // namespace vesk_capture::lifecycle
