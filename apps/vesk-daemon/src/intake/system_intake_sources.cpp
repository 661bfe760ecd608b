// Frame intake's sources on the session: the X window list, AT-SPI, XScreenSaver and the encoder.
#include "vesk_capture/lifecycle_events.h"
#include "vesk_daemon/intake/intake_sources.h"

namespace vesk_daemon {

namespace {

class SystemSources final : public IntakeSources {
 public:
  vesk_capture::windowlist::WindowSnapshot windows() override { return vesk_capture::windowlist::snapshot(); }
  vesk_capture::ax::AxResult<bool> secure_field_focused() override { return vesk_capture::ax::secure_field_focused(); }
  vesk_capture::ax::AxResult<std::optional<std::string>> document_url_at(
      pid_t pid, const vesk_capture::ax::Rect& window) override {
    return vesk_capture::ax::document_url_at(pid, window);
  }
  std::optional<vesk_capture::encode::Encoded> encode(const vesk_capture::stream::imp::CgImage& image,
                                                      std::uint32_t width, std::uint32_t height) override {
    return vesk_capture::encode::imp::encode_kept_frame(image, width, height, vesk_capture::encode::kFrameMaxSide,
                                                        vesk_capture::encode::kFrameByteBudget);
  }
  double seconds_since_input() override {
    return vesk_capture::events::system_probes().idle.seconds_since_last_input();
  }
};

}  // namespace

std::unique_ptr<IntakeSources> IntakeSources::system() { return std::make_unique<SystemSources>(); }

}  // namespace vesk_daemon
