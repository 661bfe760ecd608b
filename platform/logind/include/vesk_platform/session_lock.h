#pragma once
// The user's graphical session and whether its screen is locked.
//
// Linux keeps the lock state in logind: the desktop environment sets the session's LockedHint when
// its screen locker engages. The seam keeps the shape of the session dictionary the capture code
// reads: either no session at all, or a session whose lock value may be missing.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vesk_platform::session_lock {

struct Session {
  // The session's lock hint; none when the session does not say (missing or of another type).
  std::optional<bool> screen_is_locked;
};

class SessionLock {
 public:
  virtual ~SessionLock() = default;
  // The current session, or none when there is no session to ask (no bus, no logind, no session
  // of our user, or no answer in time).
  virtual std::optional<Session> current_session() = 0;
};

// logind's LockedHint of our session over sd-bus: the caller's own session when it runs in one,
// else the user's display session (a daemon started as a user service is in no session). An
// empty bus address means the system bus. The connection is opened on first use, kept, and opened
// again after it fails. Thread-safe.
std::unique_ptr<SessionLock> logind_session_lock(std::string bus_address = {});

// The object path logind resolves to the session described above.
inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kAutoSessionPath = "/org/freedesktop/login1/session/auto";
inline constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

// A session the test sets; thread-safe.
class FakeSessionLock final : public SessionLock {
 public:
  std::optional<Session> current_session() override {
    std::lock_guard lock(mutex_);
    ++calls_;
    return session_;
  }
  void set_locked(bool locked) { set(Session{locked}); }
  void set_no_hint() { set(Session{std::nullopt}); }
  void set_no_session() { set(std::nullopt); }
  void set(std::optional<Session> session) {
    std::lock_guard lock(mutex_);
    session_ = session;
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Guards session_ and calls_.
  mutable std::mutex mutex_;
  std::optional<Session> session_ = Session{false};
  int calls_ = 0;
};

}  // namespace vesk_platform::session_lock
