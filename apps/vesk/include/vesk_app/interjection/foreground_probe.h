#pragma once
// What the user is looking at: the frontmost application, its focused window's title and whether
// that window fills the screen. One seam, so tests can stand in for the desktop; the X11 probe
// reads the window manager's EWMH properties on the application's own display connection.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace vesk_app::interjection {

struct FocusedWindow {
  std::optional<QString> title;       // none: the window names no title
  std::optional<bool> full_screen;    // none: unreadable (counts as not full screen)
};

struct ForegroundApp {
  std::optional<QString> bundle_id;   // the desktop-entry id, else the window class
  bool is_self = false;               // a window of this very process
  QString name;                       // the application's name; empty when unknown
  std::optional<FocusedWindow> window;  // none: the focused window could not be read
};

class ForegroundProbe {
 public:
  virtual ~ForegroundProbe() = default;
  // The frontmost application; none when there is none (or no desktop to ask).
  virtual std::optional<ForegroundApp> frontmost() = 0;
};

// _NET_ACTIVE_WINDOW, _NET_WM_NAME (else WM_NAME), _NET_WM_STATE_FULLSCREEN, _NET_WM_PID and the
// window's application id and class on the X display Qt runs on; without one, no application.
std::unique_ptr<ForegroundProbe> x11_foreground_probe();

}  // namespace vesk_app::interjection
