#pragma once
// One connection to an X server and the error handling every X11 stand-in shares: a lost server
// or a request about a window that has just gone away never ends the process.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display, kept out of this header so its macros stay out of callers

namespace vesk_platform::x11 {

// Replaces Xlib's default reactions, once per process: the IO error handler returns instead of
// exiting (Xlib then calls the connection's own exit handler), and protocol errors are recorded
// by the thread's ErrorTrap instead of printing and exiting.
void install_error_handlers_once();

// An open display; closed when dropped. A lost server marks it broken and leaves the process
// running. Once broken, a connection takes no further request, only its closing: Xlib answers a
// request on a lost connection with a reply it never filled in, and an extension set up from such
// a reply leaves records that closing the display then frees twice. Every caller therefore checks
// `broken()` before each request and stops at the first loss.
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

  // One round trip: true when the server still answers. Taken before the first call of an
  // extension on a connection, because that call sets the extension up from a reply it never
  // checks; after this a loss shows in `broken()` instead.
  bool alive();

 private:
  explicit Connection(_XDisplay* display);
  static void on_connection_lost(_XDisplay*, void* self);

  _XDisplay* display_;
  std::atomic<bool> broken_{false};
  std::uint64_t last_request_at_loss_ = 0;  // the request during which the loss showed
};

// Requests that closed connections were still asked after their server was lost, summed over the
// process. Stays 0 while every caller stops at the loss; tests read it.
std::uint64_t requests_after_loss();

// While alive, protocol errors of this thread on the connection's display are recorded here
// rather than handled by Xlib's default (which exits). `failed` waits for the server's answers to
// everything sent so far before it says whether any of them was an error; on a lost connection it
// sends nothing and says so.
class ErrorTrap {
 public:
  explicit ErrorTrap(Connection& connection);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool failed();
  void record(int error_code) noexcept;
  _XDisplay* display() const noexcept { return connection_.get(); }

 private:
  Connection& connection_;
  ErrorTrap* outer_;
  int error_code_ = 0;
};

}  // namespace vesk_platform::x11
