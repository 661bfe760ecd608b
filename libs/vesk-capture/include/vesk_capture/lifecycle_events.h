#pragma once
// The events the lifecycle gathers itself: lock changes, input activity and ticks from a poll of
// the session, and sleep / wake from a watcher thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vesk_base/channel.h"
#include "vesk_capture/lifecycle.h"
#include "vesk_platform/idle.h"
#include "vesk_platform/session_lock.h"
#include "vesk_platform/sleep_watch.h"

namespace vesk_capture::events {

// What poll asks: the session's lock state and the time since the last input; and the flag of the
// one log line that says lock detection is unavailable.
struct Probes {
  vesk_platform::session_lock::SessionLock& lock;
  vesk_platform::idle::InputIdle& idle;
  std::once_flag& lock_unknown_told;
};

// The probes of this machine's session (logind and the X display of $DISPLAY), made on first use
// and shared for the life of the process.
Probes system_probes();

// The screen's lock state; none when it is unknown because no login manager answers the lock query
// (an X session started without logind, a container).
std::optional<bool> lock_state(vesk_platform::session_lock::SessionLock& lock);
std::optional<bool> lock_state();

// Whether the screen is locked. An unknown lock state counts as unlocked: a locked screen shows only
// its locker, while taking it for locked would stop capture for good. A session that does not say
// counts as unlocked too.
bool screen_is_locked(vesk_platform::session_lock::SessionLock& lock);
bool screen_is_locked();

// Seconds since the last input as whole milliseconds: saturating, not-a-number gives 0.
std::int64_t idle_ms(double seconds) noexcept;

// The events of one poll, in order: a lock change against `locked` (which is updated), Activity
// when there was input within the last `window_ms` (at least 1 ms), and always a Tick. The first
// poll that finds the lock state unknown says in the log, once per `lock_unknown_told`, that lock
// detection is unavailable.
std::vector<lifecycle::Event> poll(Probes probes, std::int64_t now_ms, std::int64_t window_ms, bool& locked);
std::vector<lifecycle::Event> poll(std::int64_t now_ms, std::int64_t window_ms, bool& locked);

// Receives the watcher's events; false when the receiver is gone, which the watcher ignores.
using EventSender = std::function<bool(lifecycle::Event)>;

// Starts the sleep watcher thread, which sends SystemSlept when the machine goes to sleep and
// SystemWoke when it wakes (both at once when only the clock gap showed a sleep). Dropping the
// handle stops and joins the thread. No handle when the thread cannot be started.
std::unique_ptr<vesk_platform::sleep_watch::Watcher> spawn_sleep_watcher(
    EventSender sender, vesk_platform::sleep_watch::Options options = {});

// The same, sending on a channel (its own copy of the sender). A bounded channel that is full
// holds the watcher up, so give it an unbounded one.
std::unique_ptr<vesk_platform::sleep_watch::Watcher> spawn_sleep_watcher(
    vesk_base::channel::Sender<lifecycle::Event> sender, vesk_platform::sleep_watch::Options options = {});

}  // namespace vesk_capture::events
