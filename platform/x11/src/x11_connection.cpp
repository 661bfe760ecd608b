// Shared X connection handling: no Xlib default may end the daemon, and a lost connection is
// asked nothing more.

#include "vesk_platform/x11_connection.h"

#include <X11/Xlib.h>

#include <mutex>

namespace vesk_platform::x11 {
namespace {

thread_local ErrorTrap* current_trap = nullptr;

std::atomic<std::uint64_t> requests_after_loss_total{0};

// Xlib's default reaction to a lost connection is to end the process. Returning lets Xlib go on
// to the per-display exit handler; displays that set none still end the process as before.
int returning_io_error_handler(Display*) { return 0; }

// Windows come and go between two requests about them; such errors are expected, so they are
// handed to the trap of the thread that made the request, or ignored.
int recording_error_handler(Display* display, XErrorEvent* event) {
  if (current_trap != nullptr && current_trap->display() == display) current_trap->record(event->error_code);
  return 0;
}

// The sequence number of the last request begun on the display; Xlib counts every request it
// starts, also those it only fails on a lost connection.
std::uint64_t last_request(Display* display) { return NextRequest(display) - 1; }

}  // namespace

void install_error_handlers_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetIOErrorHandler(returning_io_error_handler);
    XSetErrorHandler(recording_error_handler);
  });
}

std::uint64_t requests_after_loss() { return requests_after_loss_total.load(); }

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
  if (broken()) requests_after_loss_total += last_request(display_) - last_request_at_loss_;
  // Also after a lost connection: Xlib still owns the display's memory, which closing releases.
  XCloseDisplay(display_);
}

unsigned long Connection::root() const noexcept { return DefaultRootWindow(display_); }

bool Connection::alive() {
  if (broken()) return false;
  XSync(display_, False);  // the reply carries nothing, so a lost connection only marks us broken
  return !broken();
}

void Connection::on_connection_lost(Display* display, void* self) {
  auto* connection = static_cast<Connection*>(self);
  if (connection->broken_.exchange(true)) return;  // counted from the first loss only
  connection->last_request_at_loss_ = last_request(display);
}

ErrorTrap::ErrorTrap(Connection& connection) : connection_(connection), outer_(current_trap) {
  current_trap = this;
}

ErrorTrap::~ErrorTrap() { current_trap = outer_; }

bool ErrorTrap::failed() {
  if (connection_.broken()) return true;
  XSync(connection_.get(), False);
  return error_code_ != 0 || connection_.broken();
}

void ErrorTrap::record(int error_code) noexcept {
  if (error_code_ == 0) error_code_ = error_code;
}

}  // namespace vesk_platform::x11
