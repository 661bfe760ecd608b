// Frame intake: the frames the streams delivered, each skipped under a counted reason or stored
// with its provenance, its image file and its archive row, then offered for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vesk_capture/change.h"
#include "vesk_capture/frame.h"
#include "vesk_daemon/error.h"
#include "vesk_daemon/intake/intake_sources.h"

namespace vesk_daemon {

class CaptureControl;
class Daemon;
class OcrQueue;

class FrameIntake {
 public:
  // Input this recent makes a frame of the same application an ax_change rather than an input_pause.
  static constexpr double kRecentInputSeconds = 3.0;
  // A frame presented this long before its stream's exclusions last changed may show them stale.
  static constexpr std::int64_t kFilterSettleNs = 10'000'000'000;

  explicit FrameIntake(std::unique_ptr<IntakeSources> sources);

  // Handles every frame now in the channel; how many were taken. A store or file error ends the
  // drain: the frames not yet handled are released unstored.
  Result<std::size_t> drain(Daemon& daemon, CaptureControl& capture, OcrQueue& ocr, std::int64_t now_ms);
  // Capture stopped: every display starts afresh.
  void clear_detectors() { detectors.clear(); }

  std::map<std::uint32_t, vesk_capture::change::Detector> detectors;
  // The application of each display's last frame with a window.
  std::map<std::uint32_t, std::string> last_app;

 private:
  Result<void> handle(Daemon& daemon, CaptureControl& capture, OcrQueue& ocr, vesk_capture::stream::Frame frame,
                      std::int64_t now_ms);

  std::unique_ptr<IntakeSources> sources_;
  bool told_unmatched_ = false;
  bool told_unavailable_ = false;
  bool told_password_check_off_ = false;
};

}  // namespace vesk_daemon
