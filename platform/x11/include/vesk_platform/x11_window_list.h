#pragma once
// The on-screen windows as the window manager lists them (EWMH), front to back, with what each
// says about itself, and what a process says about the application it runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_platform/x11_rect.h"

namespace vesk_platform::x11 {

// What kind of window the window manager is told it is (_NET_WM_WINDOW_TYPE).
enum class WindowKind {
  normal,  // ordinary application windows, dialogs, utilities, and windows that name no type
  dock,    // panels and docks
  popup,   // menus, tooltips, notifications, splash screens, override-redirect windows
};

struct WindowRecord {
  std::uint32_t id = 0;                     // the client window
  std::optional<std::string> title{};         // _NET_WM_NAME, else WM_NAME by its type; UTF-8
  std::optional<std::int64_t> pid{};          // _NET_WM_PID
  std::optional<std::string> class_instance{};  // WM_CLASS, first string
  std::optional<std::string> class_name{};      // WM_CLASS, second string
  std::optional<std::string> gtk_application_id{};  // _GTK_APPLICATION_ID
  std::optional<std::string> kde_desktop_file{};    // _KDE_NET_WM_DESKTOP_FILE
  std::optional<PixelRect> bounds{};  // the top-level frame in screen coordinates; none: unreadable
  std::optional<double> opacity{};    // _NET_WM_WINDOW_OPACITY as 0..1
  WindowKind kind = WindowKind::normal;
};

// What the process of a window says about itself; none for a process that does not exist.
struct ProcessInfo {
  std::optional<std::string> flatpak_app_id{};  // the sandbox's application id
  std::optional<std::string> name{};            // the command name (/proc/PID/comm)
};

class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // The shown windows, frontmost first; none when no window list could be read at all (no display,
  // or a lost one). Desktop windows and windows that are not shown are left out.
  virtual std::optional<std::vector<WindowRecord>> windows() = 0;
  virtual std::optional<ProcessInfo> process(std::int64_t pid) = 0;
};

// The EWMH stacking list (_NET_CLIENT_LIST_STACKING) of the display named (empty: $DISPLAY), below
// the shown override-redirect windows (menus, tooltips); where no window manager publishes a list,
// the root's mapped children in stacking order. Connects on first use and again after the server
// was lost; thread-safe.
std::unique_ptr<WindowSource> x11_window_source(std::string display_name = {});

// The process facts from /proc; none when the process does not exist.
std::optional<ProcessInfo> read_process_info(std::int64_t pid);

}  // namespace vesk_platform::x11
