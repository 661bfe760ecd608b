// What capture control and frame intake ask of the screen: the permission, the displays, and the
// running streams (the capture services' streams here, fakes in tests).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/displays.h"
#include "vesk_capture/exclusion.h"
#include "vesk_capture/frame_channel.h"
#include "vesk_capture/windows_list.h"

namespace vesk_daemon {

// One running capture stream of a display.
class LiveStream {
 public:
  virtual ~LiveStream() = default;
  virtual std::uint32_t display_id() const = 0;
  // Brings the stream's window exclusions up to date; true when this frame must be skipped.
  virtual bool refresh_exclusions(const vesk_capture::windowlist::WindowSnapshot& snapshot,
                                  const vesk_capture::exclusion::WindowTest& excluded) = 0;
  // Monotonic nanoseconds of the last change of the exclusions; 0 until the first.
  virtual std::int64_t last_filter_update_ns() const = 0;
  // The frames dropped at the source since the last call.
  virtual std::uint64_t take_dropped() = 0;
  // Stops grabbing and waits for the stream's thread.
  virtual void stop() = 0;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // Whether the screen may be captured at this moment.
  virtual bool permitted() = 0;
  // The displays in enumeration order, or the error's text.
  virtual std::expected<std::vector<vesk_capture::displays::Display>, std::string> displays() = 0;
  // One stream per display, each blacking out the windows the test excludes, or the error's text.
  virtual std::expected<std::vector<std::unique_ptr<LiveStream>>, std::string> start_all(
      const std::vector<vesk_capture::displays::Display>& displays, vesk_capture::stream::FrameSender sender,
      const vesk_capture::exclusion::BundleTest& excluded) = 0;

  // The X server of $DISPLAY through the capture services.
  static std::unique_ptr<CaptureBackend> system();
};

}  // namespace vesk_daemon
