#include "vesk_capture/lifecycle.h"

#include <limits>

namespace vesk_capture::lifecycle {

namespace {

// now - then, clamped to the range of a signed 64-bit value.
std::int64_t saturating_sub(std::int64_t now, std::int64_t then) noexcept {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(now, then, &out)) {
    return then < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace

Lifecycle::Lifecycle(std::int64_t idle_after_ms) noexcept
    : idle_after_ms_(idle_after_ms),
      flags_(static_cast<std::uint8_t>(bit(Inhibitor::Idle) | bit(Inhibitor::NoScreenRecordingPermission))) {}

void Lifecycle::apply(Event event) noexcept {
  using K = Event::Kind;
  switch (event.kind) {
    case K::Activity:
      last_activity_ms_ = event.ms;
      clear(Inhibitor::Idle);
      break;
    case K::Tick:
      if (saturating_sub(event.ms, last_activity_ms_) >= idle_after_ms_) {
        set(Inhibitor::Idle);
      } else {
        clear(Inhibitor::Idle);
      }
      break;
    case K::ScreenLocked:
      set(Inhibitor::Locked);
      break;
    case K::ScreenUnlocked:
      clear(Inhibitor::Locked);
      clear(Inhibitor::Idle);
      break;
    case K::DisplaySlept:
      set(Inhibitor::DisplayAsleep);
      break;
    case K::DisplayWoke:
      clear(Inhibitor::DisplayAsleep);
      break;
    case K::SystemSlept:
      // Nobody was at the machine while it slept: it stays idle after waking until someone acts.
      set(Inhibitor::SystemAsleep);
      set(Inhibitor::Idle);
      last_activity_ms_ = std::numeric_limits<std::int64_t>::min();
      break;
    case K::SystemWoke:
      clear(Inhibitor::SystemAsleep);
      break;
    case K::Paused:
      set(Inhibitor::PausedByUser);
      break;
    case K::Resumed:
      clear(Inhibitor::PausedByUser);
      clear(Inhibitor::Idle);
      break;
    case K::SetupComplete:
      clear(Inhibitor::WaitingForSetup);
      break;
    case K::SetupRequired:
      set(Inhibitor::WaitingForSetup);
      break;
    case K::PermissionGranted:
      clear(Inhibitor::NoScreenRecordingPermission);
      break;
    case K::PermissionMissing:
      set(Inhibitor::NoScreenRecordingPermission);
      break;
    case K::Started:
      if (phase_ == Phase::Starting) phase_ = Phase::Running;
      break;
    case K::Stopped:
      if (phase_ == Phase::Starting || phase_ == Phase::Stopping) phase_ = Phase::Stopped;
      break;
    case K::StartFailed:
      set(Inhibitor::LastStartFailed);
      break;
    case K::StartFailureCleared:
      clear(Inhibitor::LastStartFailed);
      break;
  }
}

std::optional<Inhibitor> Lifecycle::strongest() const noexcept {
  for (Inhibitor inhibitor : kInhibitorPriority) {
    if (is_set(inhibitor)) return inhibitor;
  }
  return std::nullopt;
}

std::optional<Transition> Lifecycle::on(Event event) noexcept {
  apply(event);
  const auto reason = strongest();
  if (phase_ == Phase::Running && reason) {
    phase_ = Phase::Stopping;
    return Transition::stop(*reason);
  }
  if (phase_ == Phase::Stopped && !reason) {
    phase_ = Phase::Starting;
    return Transition::start();
  }
  // While a start or stop is under way the decision waits for Started or Stopped.
  return std::nullopt;
}

std::vector<Inhibitor> Lifecycle::inhibitors() const {
  std::vector<Inhibitor> out;
  for (Inhibitor inhibitor : kInhibitorPriority) {
    if (is_set(inhibitor)) out.push_back(inhibitor);
  }
  return out;
}

}  // namespace vesk_capture::lifecycle
