// The wall clock in milliseconds since the Unix epoch.
#include "vesk_daemon/clock.h"

#include <chrono>

namespace vesk_daemon {

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace vesk_daemon
