// The per-turn poll of the session: lock state, input activity, tick.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "vesk_base/log.h"
#include "vesk_capture/lifecycle_events.h"

namespace vesk_capture::events {

using lifecycle::Event;

Probes system_probes() {
  static const auto lock = vesk_platform::session_lock::logind_session_lock();
  static const auto idle = vesk_platform::idle::xscreensaver_idle();
  static std::once_flag told;
  return Probes{*lock, *idle, told};
}

std::optional<bool> lock_state(vesk_platform::session_lock::SessionLock& lock) {
  const auto session = lock.current_session();
  if (!session) return std::nullopt;
  return session->screen_is_locked.value_or(false);
}

std::optional<bool> lock_state() { return lock_state(system_probes().lock); }

bool screen_is_locked(vesk_platform::session_lock::SessionLock& lock) { return lock_state(lock).value_or(false); }

bool screen_is_locked() { return screen_is_locked(system_probes().lock); }

std::int64_t idle_ms(double seconds) noexcept {
  if (std::isnan(seconds)) return 0;
  const double ms = seconds * 1000.0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double limit = 9223372036854775808.0;
  if (ms >= limit) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

std::vector<Event> poll(Probes probes, std::int64_t now_ms, std::int64_t window_ms, bool& locked) {
  std::vector<Event> out;
  const std::optional<bool> state = lock_state(probes.lock);
  if (!state) {
    std::call_once(probes.lock_unknown_told, [] {
      vesk_base::log::warn(
          "lock detection unavailable: no login manager answers the lock query, so the screen counts as unlocked");
    });
  }
  const bool now_locked = state.value_or(false);
  if (now_locked != locked) {
    locked = now_locked;
    out.emplace_back(now_locked ? Event::Kind::ScreenLocked : Event::Kind::ScreenUnlocked);
  }
  if (idle_ms(probes.idle.seconds_since_last_input()) <= std::max<std::int64_t>(window_ms, 1)) {
    out.push_back(Event::activity(now_ms));
  }
  out.push_back(Event::tick(now_ms));
  return out;
}

std::vector<Event> poll(std::int64_t now_ms, std::int64_t window_ms, bool& locked) {
  return poll(system_probes(), now_ms, window_ms, locked);
}

}  // namespace vesk_capture::events
