#pragma once
// A private X server for tests (Xvfb on a display number it picks itself) and a small client that
// makes windows on it the way applications do. Never touches the user's own display.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_platform/x11_rect.h"

namespace vesk_platform::x11 {

struct TestWindowOptions {
  PixelRect area{};
  std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB, the window's background
  std::optional<std::string> title{};  // _NET_WM_NAME
  std::optional<std::string> legacy_title{};  // WM_NAME, these bytes as they stand
  std::string legacy_title_type = "STRING";   // the type of WM_NAME: STRING (Latin-1), COMPOUND_TEXT, …
  std::optional<std::uint32_t> pid{};
  std::optional<std::string> class_instance{};
  std::optional<std::string> class_name{};
  std::optional<std::string> gtk_application_id{};
  bool override_redirect = false;  // a menu or tooltip: not managed by a window manager
};

// A monitor as `xrandr --setmonitor` makes one.
struct TestMonitorOptions {
  // Takes the screen's one output (whose own whole-screen monitor then goes away), as when a
  // user splits a screen; otherwise the monitor has no output and lies beside the others.
  bool take_output = false;
  bool primary = false;
};

class TestServer {
 public:
  // Starts `Xvfb -displayfd N -screen 0 WxHx24 -nolisten tcp`; check `name()` for success.
  explicit TestServer(std::uint32_t width = 1280, std::uint32_t height = 800);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  static bool available();  // Xvfb is installed

  // ":N", or none when the server did not start.
  const std::optional<std::string>& name() const { return name_; }
  void stop();

  // A mapped top-level window with the properties given; its id, 0 on failure. Waits until the
  // server has drawn it.
  std::uint32_t create_window(const TestWindowOptions& options);
  void set_color(std::uint32_t window, std::uint32_t color);
  void move_window(std::uint32_t window, PixelRect area);
  void destroy_window(std::uint32_t window);
  // Publishes _NET_CLIENT_LIST_STACKING (bottom to top), as a window manager would.
  void set_client_list_stacking(const std::vector<std::uint32_t>& bottom_to_top);
  // Adds an XRandR monitor covering `area`.
  bool add_monitor(const std::string& name, PixelRect area, const TestMonitorOptions& options = {});
  // Gives the screen's output an EDID, as a connected monitor has.
  bool set_output_edid(const std::vector<std::uint8_t>& edid);
  // Waits until the server has handled every request so far.
  void sync();

 private:
  struct Client;
  pid_t pid_ = -1;
  std::optional<std::string> name_{};
  std::unique_ptr<Client> client_;
};

}  // namespace vesk_platform::x11
