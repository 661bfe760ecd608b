// The clocks and the wait of the main loop, passed in so that its timers can be driven by a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>

#include "vesk_base/channel.h"
#include "vesk_daemon/write_job.h"

namespace vesk_daemon {

class LoopClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  virtual ~LoopClock() = default;

  // The monotonic clock of the timers and the deadline.
  virtual Instant monotonic() = 0;
  // Wall-clock milliseconds since the epoch, for everything stored.
  virtual std::int64_t wall_ms() = 0;
  // Waits at most `limit` for the next queued write.
  virtual std::expected<WriteJob, vesk_base::channel::RecvTimeoutError> wait_for_write(
      WriteReceiver& queue, std::chrono::milliseconds limit) = 0;
  // Sleeps in place of the wait once no write can arrive any more.
  virtual void sleep(std::chrono::milliseconds duration) = 0;

  // The process's own clocks and a real wait.
  static LoopClock& system();
};

}  // namespace vesk_daemon
