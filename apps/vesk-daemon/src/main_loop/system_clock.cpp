// The main loop's clocks and wait on the process's own clocks.
#include <thread>

#include "vesk_daemon/clock.h"
#include "vesk_daemon/loop_clock.h"

namespace vesk_daemon {
namespace {

class SystemClock final : public LoopClock {
 public:
  Instant monotonic() override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_ms() override { return now_ms(); }
  std::expected<WriteJob, vesk_base::channel::RecvTimeoutError> wait_for_write(
      WriteReceiver& queue, std::chrono::milliseconds limit) override {
    return queue.recv_timeout(limit);
  }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

LoopClock& LoopClock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace vesk_daemon
