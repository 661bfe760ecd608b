// Shared X connection handling: no Xlib default may end the daemon.

#include "vesk_platform/x11_connection.h"

#include <X11/Xlib.h>

#include <mutex>

namespace vesk_platform::x11 {
namespace {

thread_local ErrorTrap* current_trap = nullptr;

// Xlib's default reaction to a lost connection is to end the process. Returning lets Xlib go on
// to the per-display exit handler; displays that set none still end the process as before.
int returning_io_error_handler(Display*) { return 0; }

// Windows come and go between two requests about them; such errors are expected, so they are
// handed to the trap of the thread that made the request, or ignored.
int recording_error_handler(Display* display, XErrorEvent* event) {
  if (current_trap != nullptr && current_trap->display() == display) current_trap->record(event->error_code);
  return 0;
}

}  // namespace

void install_error_handlers_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetIOErrorHandler(returning_io_error_handler);
    XSetErrorHandler(recording_error_handler);
  });
}

std::unique_ptr<Connection> Connection::open(const std::string& name) {
  install_error_handlers_once();
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (display == nullptr) return nullptr;
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display) : display_(display) {
  XSetIOErrorExitHandler(display_, &Connection::on_connection_lost, this);
}

Connection::~Connection() {
  // Also after a lost connection: Xlib still owns the display's memory, which closing releases.
  XCloseDisplay(display_);
}

unsigned long Connection::root() const noexcept { return DefaultRootWindow(display_); }

void Connection::on_connection_lost(Display*, void* self) {
  static_cast<Connection*>(self)->broken_.store(true);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  current_trap = this;
}

ErrorTrap::~ErrorTrap() { current_trap = outer_; }

bool ErrorTrap::failed() {
  XSync(display_, False);
  return error_code_ != 0;
}

void ErrorTrap::record(int error_code) noexcept {
  if (error_code_ == 0) error_code_ = error_code;
}

}  // namespace vesk_platform::x11
