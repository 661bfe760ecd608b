// The sleep watcher thread: logind's PrepareForSleep, or the suspended-time clock as fallback.

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "vesk_base/log.h"
#include "vesk_base/unique_fd.h"
#include "vesk_platform/sleep_watch.h"

namespace vesk_platform::sleep_watch {

namespace {

// Timeout for the calls made while setting up logind watching: two seconds, for the ping among
// them.
constexpr std::uint64_t kSetupTimeoutUs = 2'000'000;

std::int64_t read_ns(clockid_t clock) noexcept {
  timespec ts{};
  clock_gettime(clock, &ts);
  // Flattens the reading to nanoseconds; 3 s and 250 ns give 3'000'000'250.
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct BusUnref {
  void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

struct SlotUnref {
  void operator()(sd_bus_slot* slot) const noexcept { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// The thread captures `this`, so the object must outlive it. The destructor ensures this by
// signalling the stop descriptor and then joining.
class ThreadWatcher final : public Watcher {
 public:
  ThreadWatcher(Handler handler, Options options, vesk_base::UniqueFd stop_fd)
      : handler_(std::move(handler)), options_(std::move(options)), stop_(std::move(stop_fd)) {
    // An empty clock falls back to suspended_ns, so watch_clock can always call options_.clock.
    if (!options_.clock) options_.clock = suspended_ns;
  }

  ~ThreadWatcher() override {
    const std::uint64_t one = 1;
    // Adding 1 to the eventfd makes it readable, which wakes the poll in wait_for_stop. The join
    // that follows then waits for run to return.
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
  }

  // Kept out of the constructor so that start can catch the std::system_error of a failed thread
  // creation and return it as an IoError.
  void launch() { thread_ = std::thread([this] { run(); }); }

  Method method() const noexcept override { return method_.load(); }

 private:
  // Tries logind first when allowed. A false from watch_logind (no bus, no logind, or a lost
  // connection) falls through to the clock, which then runs until stop.
  void run() {
    pthread_setname_np(pthread_self(), kThreadName);
    if (options_.use_logind) {
      if (watch_logind()) return;  // stopped
    }
    watch_clock();
  }

  // Both logind signals and clock gaps reach the handler through here, on the watcher thread.
  void deliver(Signal signal) {
    try {
      handler_(signal);
    } catch (...) {
      // The receiver's trouble is not the watcher's: keep watching.
    }
  }

  // Waits until the stop descriptor is signalled or the time runs out; true when stopped.
  bool wait_for_stop(int timeout_ms, int other_fd = -1, short other_events = 0) const {
    // With other_fd at -1 only the stop descriptor is polled. A timeout, readiness of other_fd or
    // a poll error all return false; EINTR retries with the full timeout again.
    pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {other_fd, other_events, 0}};
    const nfds_t count = other_fd >= 0 ? 2 : 1;
    int r;
    do {
      r = ::poll(fds, count, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (fds[0].revents & POLLIN) != 0;
  }

  void watch_clock() {
    std::int64_t previous = options_.clock();
    // The method switches to clock_gap only after the baseline reading exists.
    method_.store(Method::clock_gap);
    const int interval_ms = static_cast<int>(options_.interval.count());
    while (!wait_for_stop(interval_ms)) {
      // The suspended time does not move while awake, so this reading is the next one's start:
      // reading again after sending could only lose a sleep that began in between.
      const std::int64_t current = options_.clock();
      // The gap is seen after waking, so both signals go out back to back. Example: previous 5 s,
      // current 20 s, threshold 10 s; 15 s exceeds 10 s, so sleeping and then woke are delivered.
      if (slept_between(previous, current, options_.gap_threshold_ns)) {
        deliver(Signal::sleeping);
        deliver(Signal::woke);
      }
      previous = current;
    }
  }

  // PrepareForSleep carries one boolean: true before suspend, false after resume. An unreadable
  // message is ignored; returning 0 keeps the match in place.
  static int on_prepare_for_sleep(sd_bus_message* message, void* self, sd_bus_error*) {
    int going_down = 0;
    if (sd_bus_message_read_basic(message, SD_BUS_TYPE_BOOLEAN, &going_down) < 0) return 0;
    static_cast<ThreadWatcher*>(self)->deliver(going_down ? Signal::sleeping : Signal::woke);
    return 0;
  }

  Bus open_bus() const {
    sd_bus* raw = nullptr;
    if (options_.bus_address.empty()) {
      if (sd_bus_open_system(&raw) < 0) return nullptr;
      return Bus(raw);
    }
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus bus(raw);
    if (sd_bus_set_address(raw, options_.bus_address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_start(raw) < 0) {
      return nullptr;
    }
    return bus;
  }

  // Listens to logind until stopped (true) or until logind cannot be used (false).
  bool watch_logind() {
    // Each setup failure returns false, so run falls back to the clock.
    Bus bus = open_bus();
    if (!bus) return false;
    sd_bus_set_method_call_timeout(bus.get(), kSetupTimeoutUs);

    // Only listen when logind is there to speak; a ping also starts it when it is activatable.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.DBus.Peer", "Ping", &error, nullptr, "");
    sd_bus_error_free(&error);
    if (r < 0) return false;

    sd_bus_slot* raw_slot = nullptr;
    r = sd_bus_match_signal(bus.get(), &raw_slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &ThreadWatcher::on_prepare_for_sleep,
                            this);
    if (r < 0) return false;
    // Declared after `bus`, so the match is freed before the connection closes.
    Slot slot(raw_slot);
    method_.store(Method::logind);

    for (;;) {
      r = sd_bus_process(bus.get(), nullptr);
      if (r < 0) break;
      // A positive result means a message was handled; more may be queued, so process again before
      // waiting.
      if (r > 0) continue;
      const int fd = sd_bus_get_fd(bus.get());
      const int events = sd_bus_get_events(bus.get());
      if (fd < 0 || events < 0) break;
      std::uint64_t until_us = 0;
      int timeout_ms = -1;
      // until_us is an absolute CLOCK_MONOTONIC time in microseconds. It is rounded up to whole
      // milliseconds and capped at 60 s; for example, until 1'000'500 and now 1'000'000 give (500
      // + 999) / 1000 = 1 ms. UINT64_MAX means no deadline, so -1 waits until the bus or stop is
      // ready.
      if (sd_bus_get_timeout(bus.get(), &until_us) >= 0 && until_us != UINT64_MAX) {
        const std::int64_t now_us = read_ns(CLOCK_MONOTONIC) / 1000;
        const std::int64_t left_ms = (static_cast<std::int64_t>(until_us) - now_us + 999) / 1000;
        timeout_ms = left_ms < 0 ? 0 : static_cast<int>(left_ms < 60'000 ? left_ms : 60'000);
      }
      // Only a stop ends the loop here; bus readiness or a timeout goes back to sd_bus_process.
      if (wait_for_stop(timeout_ms, fd, static_cast<short>(events))) return true;
    }
    vesk_base::log::warn("sleep watcher lost logind; watching the suspend clock instead");
    return false;
  }

  Handler handler_;
  Options options_;
  vesk_base::UniqueFd stop_;
  // Atomic because method() is read from other threads while run stores to it.
  std::atomic<Method> method_{Method::starting};
  std::thread thread_;
};

}  // namespace

// Example: 100 s on the boot clock and 70 s on the monotonic clock give 30 s spent suspended.
std::int64_t suspended_ns() noexcept { return read_ns(CLOCK_BOOTTIME) - read_ns(CLOCK_MONOTONIC); }

std::expected<std::unique_ptr<Watcher>, vesk_base::IoError> start(Handler handler, Options options) {
  // Non-blocking eventfd; the watcher's destructor writes to it to wake the thread.
  vesk_base::UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_fd) return std::unexpected(vesk_base::IoError::from_errno(errno, "sleep watcher"));
  auto watcher = std::make_unique<ThreadWatcher>(std::move(handler), std::move(options), std::move(stop_fd));
  try {
    watcher->launch();
  } catch (const std::system_error& e) {
    return std::unexpected(vesk_base::IoError::from_errno(e.code().value(), "sleep watcher"));
  }
  return watcher;
}

}  // namespace vesk_platform::sleep_watch
