// What frame intake reads about the screen besides the frame itself: the window list, the
// accessibility tree, the encoder and the time since the last input (the real ones, or fakes).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vesk_capture/accessibility.h"
#include "vesk_capture/encode.h"
#include "vesk_capture/frame_image.h"
#include "vesk_capture/windows_list.h"

namespace vesk_daemon {

class IntakeSources {
 public:
  virtual ~IntakeSources() = default;
  virtual vesk_capture::windowlist::WindowSnapshot windows() = 0;
  virtual vesk_capture::ax::AxResult<bool> secure_field_focused() = 0;
  virtual vesk_capture::ax::AxResult<std::optional<std::string>> document_url_at(pid_t pid,
                                                                                 const vesk_capture::ax::Rect& window) = 0;
  // The stored image of a frame: at most the frame pipeline's side and byte budget.
  virtual std::optional<vesk_capture::encode::Encoded> encode(const vesk_capture::stream::imp::CgImage& image,
                                                              std::uint32_t width, std::uint32_t height) = 0;
  // Seconds since the last input of any kind; not-a-number when unknown.
  virtual double seconds_since_input() = 0;

  // The session's own window list, accessibility and input idle time, and the capture encoder.
  static std::unique_ptr<IntakeSources> system();
};

}  // namespace vesk_daemon
