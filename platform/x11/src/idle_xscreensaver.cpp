// Input idle time from the X server's screen-saver extension.

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "vesk_platform/idle.h"
#include "vesk_platform/x11_connection.h"

namespace vesk_platform::idle {

namespace {

struct DisplayClose {
  void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};

class XScreenSaverIdle final : public InputIdle {
 public:
  explicit XScreenSaverIdle(std::string name) : name_(std::move(name)) {}

  double seconds_since_last_input() override {
    std::lock_guard lock(mutex_);
    if (broken_) {
      // The connection is dead; Xlib still owns its memory, which closing releases.
      display_.reset();
      broken_ = false;
    }
    if (!display_ && !open()) return std::numeric_limits<double>::quiet_NaN();
    Status ok = XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), info_.get());
    if (!ok || broken_) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(info_->idle) / 1000.0;
  }

 private:
  static void on_connection_lost(Display*, void* self) { static_cast<XScreenSaverIdle*>(self)->broken_ = true; }

  bool open() {
    x11::install_error_handlers_once();
    Display* raw = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
    if (raw == nullptr) return false;
    std::unique_ptr<Display, DisplayClose> display(raw);
    XSetIOErrorExitHandler(raw, &XScreenSaverIdle::on_connection_lost, this);
    int event_base = 0;
    int error_base = 0;
    if (!XScreenSaverQueryExtension(raw, &event_base, &error_base)) return false;
    if (!info_) info_.reset(XScreenSaverAllocInfo());
    if (!info_) return false;
    display_ = std::move(display);
    return true;
  }

  struct InfoFree {
    void operator()(XScreenSaverInfo* info) const noexcept { XFree(info); }
  };

  std::mutex mutex_;
  std::string name_;
  std::unique_ptr<Display, DisplayClose> display_;
  std::unique_ptr<XScreenSaverInfo, InfoFree> info_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<InputIdle> xscreensaver_idle(std::string display_name) {
  return std::make_unique<XScreenSaverIdle>(std::move(display_name));
}

}  // namespace vesk_platform::idle
