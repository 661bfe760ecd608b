// Input idle time from the X server's screen-saver extension.

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "vesk_platform/idle.h"
#include "vesk_platform/x11_connection.h"
#include "x11_internal.h"

namespace vesk_platform::idle {

namespace {

class XScreenSaverIdle final : public InputIdle {
 public:
  explicit XScreenSaverIdle(std::string name) : name_(std::move(name)) {}

  double seconds_since_last_input() override {
    std::lock_guard lock(mutex_);
    // A lost connection is only closed, and a new one opened on the next call.
    if (connection_ && connection_->broken()) connection_.reset();
    if (!connection_ && !open()) return std::numeric_limits<double>::quiet_NaN();
    const Status ok = XScreenSaverQueryInfo(connection_->get(), connection_->root(), info_.get());
    if (!ok || connection_->broken()) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(info_->idle) / 1000.0;
  }

 private:
  bool open() {
    auto connection = x11::Connection::open(name_);
    // The extension's first call comes after a round trip (see Connection::alive).
    if (!connection || !connection->alive()) return false;
    int event_base = 0;
    int error_base = 0;
    if (!XScreenSaverQueryExtension(connection->get(), &event_base, &error_base) || connection->broken()) return false;
    if (!info_) info_.reset(XScreenSaverAllocInfo());
    if (!info_) return false;
    connection_ = std::move(connection);
    return true;
  }

  std::mutex mutex_;  // guards connection_ and info_: one query at a time
  std::string name_;
  std::unique_ptr<x11::Connection> connection_;
  std::unique_ptr<XScreenSaverInfo, x11::XFreeDeleter> info_;  // filled by each query
};

}  // namespace

std::unique_ptr<InputIdle> xscreensaver_idle(std::string display_name) {
  return std::make_unique<XScreenSaverIdle>(std::move(display_name));
}

}  // namespace vesk_platform::idle
