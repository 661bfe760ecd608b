// The loop steps of capture: capture control, frame intake, the OCR queue and the filing of its
// results, plugged into the main loop together.
#pragma once

#include <memory>

#include "vesk_daemon/capture_control/capture_control.h"
#include "vesk_daemon/intake/frame_intake.h"
#include "vesk_daemon/loop_steps.h"
#include "vesk_daemon/ocr_queue/ocr_queue.h"

namespace vesk_daemon {

class CaptureSteps : public LoopSteps {
 public:
  // Starts the reading thread over a fresh queue.
  CaptureSteps(std::unique_ptr<CaptureBackend> backend, std::unique_ptr<IntakeSources> sources, Recognizer recognize);
  // The real screen, session and reader.
  static std::unique_ptr<CaptureSteps> system();

  void carry_out(Daemon& daemon, vesk_capture::lifecycle::Transition transition) override;
  bool capture_running(const Daemon&) const override { return control.running(); }
  void stop_capture(Daemon& daemon, vesk_capture::lifecycle::Inhibitor why) override;
  void expire_timed_pauses(Daemon& daemon, std::int64_t now_ms) override { control.expire_timed_pauses(daemon, now_ms); }
  void poll_screen_recording_permission(Daemon& daemon) override { control.poll_permission(daemon); }
  void retry_capture_if_backoff_elapsed(Daemon& daemon) override { control.retry_if_backoff_elapsed(daemon); }
  std::uint64_t record_dropped_frames(Daemon& daemon, std::int64_t now_ms) override {
    return control.record_dropped_frames(daemon, now_ms);
  }
  Result<std::size_t> drain_frames(Daemon& daemon, std::int64_t now_ms) override {
    return intake.drain(daemon, control, *ocr_queue, now_ms);
  }
  bool collect_ocr(Daemon& daemon) override;
  std::uint64_t close_ocr_queue(Daemon& daemon) override;

  CaptureControl control;
  FrameIntake intake;
  std::shared_ptr<OcrQueue> ocr_queue;
  vesk_base::channel::Receiver<OcrDone> ocr_done_rx;
};

}  // namespace vesk_daemon
