// The screen-recording check on X11: the display of $DISPLAY opens.
#include "vesk_daemon/screen_permission.h"

#include "vesk_platform/x11_connection.h"

namespace vesk_daemon {

bool screen_recording_permitted() {
  vesk_platform::x11::install_error_handlers_once();
  return vesk_platform::x11::Connection::open("") != nullptr;
}

}  // namespace vesk_daemon
