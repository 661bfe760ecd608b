#pragma once
// One connection to an X server and the error handling every X11 stand-in shares: a lost server
// or a request about a window that has just gone away never ends the process.

#include <atomic>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display, kept out of this header so its macros stay out of callers

namespace vesk_platform::x11 {

// Replaces Xlib's default reactions, once per process: the IO error handler returns instead of
// exiting (Xlib then calls the connection's own exit handler), and protocol errors are recorded
// by the thread's ErrorTrap instead of printing and exiting.
void install_error_handlers_once();

// An open display; closed when dropped. A lost server marks it broken and leaves the process
// running; a broken connection only answers errors from then on and is replaced by a new one.
class Connection {
 public:
  // The display named (empty: $DISPLAY); null when it cannot be opened.
  static std::unique_ptr<Connection> open(const std::string& name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  _XDisplay* get() const noexcept { return display_; }
  unsigned long root() const noexcept;
  bool broken() const noexcept { return broken_.load(); }

 private:
  explicit Connection(_XDisplay* display);
  static void on_connection_lost(_XDisplay*, void* self);

  _XDisplay* display_;
  std::atomic<bool> broken_{false};
};

// While alive, protocol errors of this thread on `display` are recorded here rather than handled
// by Xlib's default (which exits). `failed` waits for the server's answers to everything sent so
// far before it says whether any of them was an error.
class ErrorTrap {
 public:
  explicit ErrorTrap(_XDisplay* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool failed();
  void record(int error_code) noexcept;
  _XDisplay* display() const noexcept { return display_; }

 private:
  _XDisplay* display_;
  ErrorTrap* outer_;
  int error_code_ = 0;
};

}  // namespace vesk_platform::x11
