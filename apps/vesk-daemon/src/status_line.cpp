// Status lines on standard error, one write each under the process's standard-error lock.
#include "vesk_daemon/status_line.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace vesk_daemon {
namespace {

// Guards standard error: one line at a time, so that lines of different threads never interleave.
std::mutex& stderr_mutex() {
  static std::mutex m;
  return m;
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report it
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void write_stderr_locked(std::string_view bytes) {
  std::lock_guard lock(stderr_mutex());
  write_all(bytes);
}

void status_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 9);
  line.append("[veskd] ").append(text).push_back('\n');
  write_stderr_locked(line);
}

}  // namespace vesk_daemon
