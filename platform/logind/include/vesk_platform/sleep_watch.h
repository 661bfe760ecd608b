#pragma once
// Notices when the machine goes to sleep and wakes, on a thread of its own.
//
// The watcher listens for logind's PrepareForSleep signal. Without logind (no system bus, the
// service missing, or the connection lost later) it falls back to the time the kernel counts as
// suspended: CLOCK_BOOTTIME runs on through a suspend, CLOCK_MONOTONIC does not, so a jump in
// their difference between two readings means the machine slept in between.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "vesk_base/io_error.h"

namespace vesk_platform::sleep_watch {

enum class Signal : std::uint8_t { sleeping, woke };

// How the watcher is noticing sleep at the moment.
enum class Method : std::uint8_t { starting, logind, clock_gap };

// Called on the watcher thread. It must not block for long.
using Handler = std::function<void(Signal)>;

// Nanoseconds spent suspended since boot: CLOCK_BOOTTIME minus CLOCK_MONOTONIC.
std::int64_t suspended_ns() noexcept;

// A gap counts when it is longer than this; shorter naps are not worth a stop.
inline constexpr std::int64_t kGapThresholdNs = 10'000'000'000;

// Whether the machine slept between two readings of a clock: more than the threshold passed. A
// reading earlier than the previous one counts as no gap.
constexpr bool slept_between(std::int64_t previous_ns, std::int64_t current_ns,
                             std::int64_t threshold_ns = kGapThresholdNs) noexcept {
  return current_ns > previous_ns && current_ns - previous_ns > threshold_ns;
}

// The name of the watcher thread, cut to the 15 characters a Linux thread name holds.
inline constexpr const char* kThreadName = "vesk-sleep-watc";

struct Options {
  std::string bus_address;                        // empty: the system bus
  bool use_logind = true;                         // false: the clock fallback only
  std::chrono::milliseconds interval{2000};       // between two clock readings
  std::int64_t gap_threshold_ns = kGapThresholdNs;
  std::function<std::int64_t()> clock;            // empty: suspended_ns
};

// The running watcher. Dropping it stops the thread and waits for it.
class Watcher {
 public:
  virtual ~Watcher() = default;
  virtual Method method() const noexcept = 0;
};

// Starts the watcher thread; fails only when the thread cannot be started.
std::expected<std::unique_ptr<Watcher>, vesk_base::IoError> start(Handler handler, Options options = {});

// A clock for tests of the fallback: it reads what the test last set.
class FakeClock {
 public:
  std::int64_t now() const noexcept { return ns_.load(); }
  void advance(std::int64_t ns) noexcept { ns_.fetch_add(ns); }
  void set(std::int64_t ns) noexcept { ns_.store(ns); }
  // The reader counts itself before it reads, so a count taken after a change, once exceeded,
  // shows a reading of the changed clock.
  std::function<std::int64_t()> reader() const {
    return [this] {
      reads_.fetch_add(1);
      return now();
    };
  }
  std::uint64_t reads() const noexcept { return reads_.load(); }

 private:
  std::atomic<std::int64_t> ns_{0};
  mutable std::atomic<std::uint64_t> reads_{0};
};

}  // namespace vesk_platform::sleep_watch
