#pragma once
// The application's only link to the daemon: one request per connection on one of two serial
// lanes, and one long-lived watch connection that follows the capture state. Every completion and
// every state change runs on the GUI thread, so callers never lock anything.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vesk_app/reply.h"
#include "vesk_app/request_lines.h"

class QObject;

namespace vesk_app {

struct CaptureState {
  bool reachable = false;  // false: no watch connection could be made, or it ended
  bool capturing = false;
  std::int64_t displays = 0;
  std::string reason;
  static CaptureState unreachable() { return {}; }
  bool operator==(const CaptureState&) const = default;
};

struct ClientTimings {
  std::chrono::milliseconds asks{30'000};
  std::chrono::milliseconds answers{180'000};
  std::chrono::milliseconds watch_retry{2'000};
};

class DaemonClient {
 public:
  using Completion = std::function<void(std::optional<Reply>)>;
  using StateHandler = std::function<void(const CaptureState&)>;

  // Must be made on the GUI thread of a running QCoreApplication. The socket path is chosen once,
  // here, by the daemon's own rule; without HOME every request fails.
  explicit DaemonClient(ClientTimings timings = {});
  DaemonClient(const DaemonClient&) = delete;
  DaemonClient& operator=(const DaemonClient&) = delete;
  // Cuts the connections in flight and joins the lanes; completions not yet run are dropped.
  ~DaemonClient();

  const std::filesystem::path& path() const;

  // Sends one line on its lane; `done` runs exactly once on the GUI thread with the reply, or with
  // none for every failure (no daemon, time-out, unreadable or error reply).
  void send(RequestLine line, Completion done);
  // The status line reduced to whether onboarding is still needed: none when unknown.
  void needs_onboarding(std::function<void(std::optional<bool>)> done);

  // Starts following the capture state (once); `on_state` runs on the GUI thread for each event,
  // and with `unreachable` each time a connection cannot be made or ends, retried every 2 s.
  void watch(StateHandler on_state);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The capture event a watch line carries, if it is one.
std::optional<CaptureState> capture_event(std::string_view line);

}  // namespace vesk_app
