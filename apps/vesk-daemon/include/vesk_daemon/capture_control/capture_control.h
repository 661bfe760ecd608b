// The daemon's side of the capture state machine: starting and stopping the streams and their
// recording segments, the start back-off, the permission poll, timed pauses, dropped frames, and
// the capture state sent to watchers. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "vesk_capture/displays.h"
#include "vesk_capture/frame_channel.h"
#include "vesk_capture/lifecycle.h"
#include "vesk_daemon/capture_control/capture_backend.h"
#include "vesk_daemon/loop_clock.h"

namespace vesk_daemon {

class Daemon;

// The open recording segment of one display while capturing.
struct SegmentCtx {
  vesk_capture::displays::Rect bounds;  // the display's frame in global points
  std::int64_t display_row = 0;
  std::int64_t segment = 0;
};

class CaptureControl {
 public:
  static constexpr std::chrono::milliseconds kFirstBackoff{2000};
  static constexpr std::chrono::milliseconds kMostBackoff{60000};

  explicit CaptureControl(std::unique_ptr<CaptureBackend> backend);

  // Carries out what the machine answered to an event: a start, or a stop followed by Stopped.
  void carry_out(Daemon& daemon, vesk_capture::lifecycle::Transition transition);
  // Stops the streams, closes the segments with the reason's close reason and counts its skip.
  void stop(Daemon& daemon, vesk_capture::lifecycle::Inhibitor why);
  // Sends the current capture state, with `reason`, to every live watcher; drops the dead ones.
  void publish(Daemon& daemon, std::string_view reason);
  // Ends the timed capture and injection pauses that are due at `now_ms`.
  void expire_timed_pauses(Daemon& daemon, std::int64_t now_ms);
  // Feeds a change of the screen-recording permission to the machine.
  void poll_permission(Daemon& daemon);
  // Clears a failed start once its back-off has passed.
  void retry_if_backoff_elapsed(Daemon& daemon);
  // Books the frames the streams dropped since the last call; their number.
  std::uint64_t record_dropped_frames(Daemon& daemon, std::int64_t now_ms);

  bool running() const { return !streams.empty(); }
  CaptureBackend& backend() { return *backend_; }
  LiveStream* stream_of(std::uint32_t display_id);

  // ---- fields: all filled while running, all empty while stopped ----
  std::vector<std::unique_ptr<LiveStream>> streams;
  std::optional<vesk_capture::stream::FrameReceiver> frame_rx;
  std::map<std::uint32_t, SegmentCtx> segments;
  // Displays whose stream has just started, until their first frame with a window.
  std::set<std::uint32_t> resumed_displays;
  std::chrono::milliseconds start_backoff = kFirstBackoff;
  std::optional<LoopClock::Instant> retry_at;

 private:
  void start(Daemon& daemon);
  std::expected<void, std::string> try_start(Daemon& daemon);

  std::unique_ptr<CaptureBackend> backend_;
};

}  // namespace vesk_daemon
