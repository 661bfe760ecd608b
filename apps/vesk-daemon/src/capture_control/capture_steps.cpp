// Capture control, frame intake and the reader joined as the main loop's capture steps.
#include "vesk_daemon/capture_steps.h"

#include <utility>

#include "vesk_capture/ocr.h"
#include "vesk_daemon/filing/file_ocr.h"

namespace vesk_daemon {

CaptureSteps::CaptureSteps(std::unique_ptr<CaptureBackend> backend, std::unique_ptr<IntakeSources> sources,
                           Recognizer recognize)
    : control(std::move(backend)),
      intake(std::move(sources)),
      ocr_queue(std::make_shared<OcrQueue>()),
      ocr_done_rx(spawn_ocr_worker(ocr_queue, std::move(recognize))) {}

std::unique_ptr<CaptureSteps> CaptureSteps::system() {
  return std::make_unique<CaptureSteps>(CaptureBackend::system(), IntakeSources::system(),
                                        [](const vesk_capture::stream::imp::CgImage& image) {
                                          return vesk_capture::ocr::imp::recognize(image);
                                        });
}

void CaptureSteps::carry_out(Daemon& daemon, vesk_capture::lifecycle::Transition transition) {
  if (transition.kind == vesk_capture::lifecycle::Transition::Kind::Stop) intake.clear_detectors();
  control.carry_out(daemon, transition);
}

void CaptureSteps::stop_capture(Daemon& daemon, vesk_capture::lifecycle::Inhibitor why) {
  control.stop(daemon, why);
  intake.clear_detectors();
}

bool CaptureSteps::collect_ocr(Daemon& daemon) { return vesk_daemon::collect_ocr(daemon, ocr_done_rx); }

std::uint64_t CaptureSteps::close_ocr_queue(Daemon&) { return vesk_daemon::close_ocr_queue(*ocr_queue); }

}  // namespace vesk_daemon
