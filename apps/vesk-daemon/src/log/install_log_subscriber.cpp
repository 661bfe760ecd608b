// Installs the daemon's line writer as the log facade's one subscriber.
#include <atomic>

#include "log/sqlite_log.h"
#include "vesk_daemon/log_subscriber.h"
#include "vesk_daemon/status_line.h"

namespace vesk_daemon {

bool install_log_subscriber() {
  route_sqlite_logs();
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return false;
  auto previous = vesk_base::log::set_subscriber([](const vesk_base::log::Event& event) {
    if (auto line = log_line(event)) write_stderr_locked(*line);
  });
  if (previous) {
    // Someone installed theirs first: it stays, and ours is dropped without a word.
    vesk_base::log::set_subscriber(std::move(previous));
    return false;
  }
  return true;
}

}  // namespace vesk_daemon
