#pragma once
// The capture state machine: which events start and stop capture, and which reasons hold it down.
//
// Pure logic: it reads no clock and starts nothing. The daemon's main loop feeds it events and
// carries out the transitions it answers with, then reports back with Started / Stopped.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk_capture::lifecycle {

// A reason that holds capture down. The value is its bit number in the machine's flags.
enum class Inhibitor : std::uint8_t {
  Idle = 0,
  Locked = 1,
  DisplayAsleep = 2,
  SystemAsleep = 3,
  PausedByUser = 4,
  NoScreenRecordingPermission = 5,
  WaitingForSetup = 6,
  LastStartFailed = 7,
};

// Highest priority first: names the reason of a stop and orders the list of inhibitors.
inline constexpr std::array<Inhibitor, 8> kInhibitorPriority = {
    Inhibitor::WaitingForSetup, Inhibitor::NoScreenRecordingPermission, Inhibitor::LastStartFailed,
    Inhibitor::PausedByUser,    Inhibitor::SystemAsleep,                Inhibitor::DisplayAsleep,
    Inhibitor::Locked,          Inhibitor::Idle,
};

// The text shown to the user in status replies ("idle", "paused by user", ...).
std::string_view text(Inhibitor inhibitor) noexcept;

std::ostream& operator<<(std::ostream& os, Inhibitor inhibitor);

// An input of the machine. Activity and Tick carry a time in ms since the epoch; the others none.
struct Event {
  enum class Kind : std::uint8_t {
    Activity = 0,
    Tick = 1,
    ScreenLocked = 2,
    ScreenUnlocked = 3,
    DisplaySlept = 4,
    DisplayWoke = 5,
    SystemSlept = 6,
    SystemWoke = 7,
    Paused = 8,
    Resumed = 9,
    SetupComplete = 10,
    SetupRequired = 11,
    PermissionGranted = 12,
    PermissionMissing = 13,
    Started = 14,
    Stopped = 15,
    StartFailed = 16,
    StartFailureCleared = 17,
  };

  Kind kind;
  std::int64_t ms = 0;  // the payload of Activity and Tick; 0 for the others

  constexpr Event(Kind k) noexcept : kind(k) {}  // NOLINT: implicit for the events without payload
  constexpr Event(Kind k, std::int64_t time_ms) noexcept : kind(k), ms(time_ms) {}

  static constexpr Event activity(std::int64_t time_ms) noexcept { return {Kind::Activity, time_ms}; }
  static constexpr Event tick(std::int64_t now_ms) noexcept { return {Kind::Tick, now_ms}; }

  friend constexpr bool operator==(const Event&, const Event&) = default;
};

std::string_view name(Event::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, const Event& event);

// Where the machine stands between start and stop requests.
enum class Phase : std::uint8_t { Stopped, Starting, Running, Stopping };

std::ostream& operator<<(std::ostream& os, Phase phase);

// What the caller must do after an event: start the streams, or stop them for a reason.
struct Transition {
  enum class Kind : std::uint8_t { Start, Stop };

  Kind kind;
  Inhibitor reason = Inhibitor::Idle;  // meaningful for Stop only

  static constexpr Transition start() noexcept { return {Kind::Start, Inhibitor::Idle}; }
  static constexpr Transition stop(Inhibitor why) noexcept { return {Kind::Stop, why}; }

  friend constexpr bool operator==(const Transition& a, const Transition& b) noexcept {
    return a.kind == b.kind && (a.kind == Kind::Start || a.reason == b.reason);
  }
};

std::ostream& operator<<(std::ostream& os, const Transition& transition);

class Lifecycle {
 public:
  // A new machine: never active, held down by Idle and NoScreenRecordingPermission, stopped.
  explicit Lifecycle(std::int64_t idle_after_ms) noexcept;

  // Applies one event; answers Start or Stop when the caller must act, nothing otherwise.
  std::optional<Transition> on(Event event) noexcept;

  // The inhibitors now set, highest priority first.
  std::vector<Inhibitor> inhibitors() const;

  bool is_set(Inhibitor inhibitor) const noexcept { return (flags_ & bit(inhibitor)) != 0; }
  std::int64_t last_activity_ms() const noexcept { return last_activity_ms_; }
  std::int64_t idle_after_ms() const noexcept { return idle_after_ms_; }
  std::uint8_t flags() const noexcept { return flags_; }
  Phase phase() const noexcept { return phase_; }

 private:
  static constexpr std::uint8_t bit(Inhibitor inhibitor) noexcept {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(inhibitor));
  }
  void set(Inhibitor inhibitor) noexcept { flags_ = static_cast<std::uint8_t>(flags_ | bit(inhibitor)); }
  void clear(Inhibitor inhibitor) noexcept { flags_ = static_cast<std::uint8_t>(flags_ & ~bit(inhibitor)); }
  void apply(Event event) noexcept;
  std::optional<Inhibitor> strongest() const noexcept;

  std::int64_t last_activity_ms_ = 0;
  std::int64_t idle_after_ms_;
  std::uint8_t flags_;
  Phase phase_ = Phase::Stopped;
};

}  // namespace vesk_capture::lifecycle
