#include <fmt/format.h>

#include "vesk_capture/displays.h"

namespace vesk_capture::displays {

std::string EnumError::text() const {
  switch (kind_) {
    case Kind::NoPermission: return "screen-recording permission is not granted";
    case Kind::Failed: return "ScreenCaptureKit: " + message_;
    case Kind::TimedOut: return "ScreenCaptureKit did not respond";
    case Kind::Unsupported: return "unsupported platform";
  }
  return {};
}

std::string EnumError::debug() const {
  switch (kind_) {
    case Kind::NoPermission: return "NoPermission";
    case Kind::Failed: return fmt::format("Failed({:?})", message_);
    case Kind::TimedOut: return "TimedOut";
    case Kind::Unsupported: return "Unsupported";
  }
  return {};
}

}  // namespace vesk_capture::displays
