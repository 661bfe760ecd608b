#pragma once
// The capturable displays: on X11, the XRandR monitors of the screen.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vesk_capture::displays {

// A rectangle in the global desktop space, in points (on X11 a point is a pixel).
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Display {
  // Canonical upper-case 8-4-4-4-12, derived from the monitor's EDID (or from its name when it
  // has none), so that the same monitor keeps it across restarts.
  std::string uuid;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t pixel_width = 0;
  std::uint64_t pixel_height = 0;
  Rect frame;
  std::uint32_t id = 0;  // the server's atom for the monitor's name: unique while the server runs
  // The frame's origin is exactly (0, 0); of displays that share that origin (monitors that only
  // overlap) only one, so that one display is the primary one.
  bool primary = false;
};

class EnumError {
 public:
  enum class Kind { NoPermission, Failed, TimedOut, Unsupported };

  static EnumError no_permission() { return EnumError(Kind::NoPermission, {}); }
  static EnumError failed(std::string message) { return EnumError(Kind::Failed, std::move(message)); }
  static EnumError timed_out() { return EnumError(Kind::TimedOut, {}); }
  static EnumError unsupported() { return EnumError(Kind::Unsupported, {}); }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string text() const;   // the display text
  std::string debug() const;  // the variant's name with its message

 private:
  EnumError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// The displays of $DISPLAY, each area of the screen once: a monitor whose area another one already
// shows (XRandR's whole-screen monitor beside parts a user defined, mirrored outputs) is not a
// display of its own. No X server to talk to (none running, or a session without X, or one lost
// while asked) is NoPermission: there is nothing capture could be granted.
std::expected<std::vector<Display>, EnumError> enumerate();
// The displays of the X display named.
std::expected<std::vector<Display>, EnumError> enumerate(const std::string& x_display);

}  // namespace vesk_capture::displays
