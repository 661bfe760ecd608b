// The sleep watcher: the clock-gap fallback with a clock the test moves, logind's signal on a
// private message bus, and a clean stop.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vesk_platform/sleep_watch.h"

// The spawned dbus-daemon gets the test process's own environment.
extern char** environ;

namespace vesk_platform::sleep_watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects what the watcher delivers, for the test thread to wait on.
class Inbox {
 public:
  // The handler runs on the watcher's thread. The mutex guards signals_, and notify_all wakes
  // wait_for. The lambda captures this, so the Inbox must outlive anything that calls it. Each
  // test declares it before its watcher.
  Handler handler() {
    return [this](Signal s) {
      std::lock_guard lock(mutex_);
      signals_.push_back(s);
      cv_.notify_all();
    };
  }
  // Waits until at least n signals arrived (or the time is up) and returns all so far.
  std::vector<Signal> wait_for(std::size_t n, std::chrono::milliseconds limit = 3s) {
    std::unique_lock lock(mutex_);
    // The predicate form also counts signals that arrived before the wait began. On timeout it
    // returns whatever arrived, so a failing EXPECT_EQ shows the partial list.
    cv_.wait_for(lock, limit, [&] { return signals_.size() >= n; });
    return signals_;
  }
  // A snapshot with no waiting, used to check that nothing was delivered.
  std::vector<Signal> now() {
    std::lock_guard lock(mutex_);
    return signals_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Signal> signals_;
};

// Checks pred every 5 ms until limit runs out. The final check after the deadline still counts a
// condition that became true at the last moment.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 3s) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

TEST(SleepWatchGap, OnlyMoreThanTheThresholdCounts) {
  struct Case {
    std::int64_t previous, current;
    bool slept;
  };
  // These cases show that a gap counts only when current - previous exceeds 10'000'000'000 ns. A
  // gap of exactly that does not count, one nanosecond more does, and equal or backward readings
  // never count. From -20'000'000'000 to 1 the gap is 20 s plus 2 ns, so it counts.
  const Case cases[] = {
      {0, 10'000'000'000, false},  {0, 10'000'000'001, true},   {5, 5, false},
      {100, 0, false},             {-20'000'000'000, 1, true},  {0, 9'999'999'999, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slept_between(c.previous, c.current), c.slept) << c.previous << " -> " << c.current;
  }
}

TEST(SleepWatchGap, SuspendedTimeNeverRunsBackwards) {
  const std::int64_t first = suspended_ns();
  EXPECT_GE(first, -1'000'000);  // two clock reads apart, never meaningfully negative
  std::this_thread::sleep_for(20ms);
  EXPECT_LT(suspended_ns() - first, 1'000'000'000);  // awake time is not counted
}

// The watcher skips logind, checks every 2 ms, and reads only the FakeClock. Time therefore moves
// only when the test calls advance.
Options clock_only(const FakeClock& clock) {
  Options options;
  options.use_logind = false;
  options.interval = 2ms;
  options.clock = clock.reader();
  return options;
}

TEST(SleepWatchClock, AGapSendsSleepThenWake) {
  FakeClock clock;
  Inbox inbox;
  auto watcher = start(inbox.handler(), clock_only(clock));
  ASSERT_TRUE(watcher.has_value());
  // The clock is not advanced until the watcher reports that it runs on the clock.
  ASSERT_TRUE(eventually([&] { return (*watcher)->method() == Method::clock_gap; }));

  clock.advance(10'000'000'000);  // exactly the threshold: nothing
  // 60 ms spans many 2 ms intervals, so the watcher has had time to see the advance by the time
  // the inbox is checked.
  std::this_thread::sleep_for(60ms);
  EXPECT_TRUE(inbox.now().empty());

  clock.advance(10'000'000'001);
  // A gap of one nanosecond over the threshold gives a sleeping signal and then a woke signal.
  EXPECT_EQ(inbox.wait_for(2), (std::vector<Signal>{Signal::sleeping, Signal::woke}));

  clock.advance(-30'000'000'000);  // backwards: no gap
  std::this_thread::sleep_for(30ms);
  clock.advance(30'000'000'000);  // back to where it was: a gap seen from the earlier reading
  // Four in total: the earlier pair plus one pair for this gap.
  EXPECT_EQ(inbox.wait_for(4).size(), 4U);
}

TEST(SleepWatchClock, AThrowingHandlerDoesNotStopTheWatcher) {
  FakeClock clock;
  std::atomic<int> calls{0};
  // The handler throws on every call. The watcher must keep going: two calls for the first gap and
  // two more for the second.
  auto watcher = start(
      [&](Signal) {
        ++calls;
        throw std::runtime_error("receiver gone");
      },
      clock_only(clock));
  ASSERT_TRUE(watcher.has_value());
  ASSERT_TRUE(eventually([&] { return (*watcher)->method() == Method::clock_gap; }));
  clock.advance(11'000'000'000);
  EXPECT_TRUE(eventually([&] { return calls.load() == 2; }));
  clock.advance(11'000'000'000);
  EXPECT_TRUE(eventually([&] { return calls.load() == 4; }));
}

TEST(SleepWatchClock, StopsAtOnceWhenDropped) {
  Options options;
  options.use_logind = false;
  options.interval = 60s;
  // The interval is 60 s, yet reset must return within 1 s, so dropping the watcher cannot mean
  // waiting out the interval.
  auto watcher = start([](Signal) {}, options);
  ASSERT_TRUE(watcher.has_value());
  const auto begin = Clock::now();
  watcher->reset();
  EXPECT_LT(Clock::now() - begin, 1s);
}

TEST(SleepWatchClock, WithoutABusFallsBackToTheClock) {
  FakeClock clock;
  Inbox inbox;
  Options options = clock_only(clock);
  options.use_logind = true;
  // No socket exists at this path. logind is requested, but the watcher must still settle on the
  // clock.
  options.bus_address = "unix:path=/nonexistent/vesk/bus";
  auto watcher = start(inbox.handler(), options);
  ASSERT_TRUE(watcher.has_value());
  EXPECT_TRUE(eventually([&] { return (*watcher)->method() == Method::clock_gap; }));
  clock.advance(10'000'000'001);
  EXPECT_EQ(inbox.wait_for(2).size(), 2U);
}

// A dbus-daemon of our own in a temporary folder, stopped with the test.
class PrivateBus {
 public:
  PrivateBus() {
    // Same scheme as in the session-lock tests, but with its own folder prefix. The pid and
    // counter keep the folders apart.
    dir_ = fs::temp_directory_path() / ("vesk-sleep-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    fs::create_directories(dir_);
    address_ = "unix:path=" + (dir_ / "bus").string();
    const auto config = dir_ / "bus.conf";
    // Writes a session-bus config that listens only on this folder's socket and allows any
    // connection to own any name, so FakeLogind can claim org.freedesktop.login1.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>"
                          << address_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    std::string config_arg = "--config-file=" + config.string();
    // dbus-daemon prints its address once it accepts connections: that is the moment to go on.
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string print_arg = "--print-address=" + std::to_string(fds[1]);
    const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile", print_arg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    // Reads one byte at a time, up to 10 s for each byte. ready_ is set only if the newline
    // arrived.
    while (pid_ > 0 && ::poll(&pfd, 1, 10'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    ready_ = c == '\n';
    ::close(fds[0]);
  }
  // The daemon is stopped before its socket's folder is removed. The error_code overload keeps a
  // failed removal from throwing.
  ~PrivateBus() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  bool running() const { return pid_ > 0 && ready_; }
  const std::string& address() const { return address_; }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A stand-in for logind that owns its name and sends PrepareForSleep when asked.
class FakeLogind {
 public:
  // Claims org.freedesktop.login1 but serves no objects. Its thread dispatches incoming messages,
  // sends the queued PrepareForSleep signals, flushes them, and then waits up to 5 ms. Only this
  // thread uses bus_ after start. ok_ is true only if the connection started and the name was
  // granted.
  explicit FakeLogind(const std::string& address) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    ok_ = sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        // Swapping under the lock empties pending_ at once and lets the signals go out without
        // holding the mutex that prepare_for_sleep takes.
        std::vector<bool> pending;
        {
          std::lock_guard lock(mutex_);
          pending.swap(pending_);
        }
        for (bool going_down : pending) {
          const int value = going_down ? 1 : 0;
          // Each signal carries one boolean: 1 for a queued true, 0 for a queued false.
          sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                             "b", value);
        }
        // Flushing before the wait makes the signals leave now rather than sit in the outgoing
        // queue for up to 5 ms.
        sd_bus_flush(bus_);
        sd_bus_wait(bus_, 5'000);
      }
    });
  }
  ~FakeLogind() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  bool ok() const { return ok_; }
  // Only queues the value. The bus thread sends it on its next pass, within about one 5 ms wait.
  void prepare_for_sleep(bool going_down) {
    std::lock_guard lock(mutex_);
    pending_.push_back(going_down);
  }

 private:
  sd_bus* bus_ = nullptr;
  std::mutex mutex_;
  // Filled by the test thread and drained by the bus thread, both under mutex_.
  std::vector<bool> pending_;
  std::atomic<bool> stop_{false};
  bool ok_ = false;
  std::thread thread_;
};

class SleepWatchLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_ = std::make_unique<PrivateBus>();
    if (!bus_->running()) GTEST_SKIP() << "dbus-daemon did not start";
  }
  // Points the watcher at the private bus, checks every 2 ms, and gives it the fixture's FakeClock
  // to read.
  Options on_bus() {
    Options options;
    options.bus_address = bus_->address();
    options.interval = 2ms;
    options.clock = clock_.reader();
    return options;
  }
  std::unique_ptr<PrivateBus> bus_;
  FakeClock clock_;
};

TEST_F(SleepWatchLogind, PrepareForSleepSendsSleepAndWake) {
  FakeLogind logind(bus_->address());
  ASSERT_TRUE(logind.ok());
  Inbox inbox;
  auto watcher = start(inbox.handler(), on_bus());
  ASSERT_TRUE(watcher.has_value());
  // The test waits until the watcher reports logind before sending any signal.
  ASSERT_TRUE(eventually([&] { return (*watcher)->method() == Method::logind; }));

  logind.prepare_for_sleep(true);
  // PrepareForSleep(true) must give sleeping. PrepareForSleep(false) below must then add woke.
  EXPECT_EQ(inbox.wait_for(1), (std::vector<Signal>{Signal::sleeping}));
  logind.prepare_for_sleep(false);
  EXPECT_EQ(inbox.wait_for(2), (std::vector<Signal>{Signal::sleeping, Signal::woke}));

  // While logind speaks, the clock is not consulted.
  clock_.advance(20'000'000'000);
  std::this_thread::sleep_for(30ms);
  // On the clock a 20 s jump would be a gap. Here the count stays at 2.
  EXPECT_EQ(inbox.now().size(), 2U);

  const auto begin = Clock::now();
  // Dropping the watcher must also be prompt when it listens on the bus.
  watcher->reset();
  EXPECT_LT(Clock::now() - begin, 1s);
}

TEST_F(SleepWatchLogind, ABusWithoutLogindFallsBackToTheClock) {
  Inbox inbox;
  auto watcher = start(inbox.handler(), on_bus());
  ASSERT_TRUE(watcher.has_value());
  // The bus is up, but nobody owns the logind name, so the watcher must run on the clock.
  EXPECT_TRUE(eventually([&] { return (*watcher)->method() == Method::clock_gap; }));
}

TEST_F(SleepWatchLogind, LosingTheBusFallsBackToTheClock) {
  Inbox inbox;
  // Declared outside the block so that it outlives the FakeLogind inside it.
  std::unique_ptr<Watcher> watcher;
  {
    FakeLogind logind(bus_->address());
    ASSERT_TRUE(logind.ok());
    auto started = start(inbox.handler(), on_bus());
    ASSERT_TRUE(started.has_value());
    watcher = std::move(*started);
    ASSERT_TRUE(eventually([&] { return watcher->method() == Method::logind; }));
  }
  // FakeLogind is already gone, and stopping the daemon breaks the watcher's connection. The
  // watcher must turn to the clock, and a gap above the threshold must then give a sleeping and
  // woke pair.
  bus_->stop();
  ASSERT_TRUE(eventually([&] { return watcher->method() == Method::clock_gap; }));
  clock_.advance(10'000'000'001);
  EXPECT_EQ(inbox.wait_for(2), (std::vector<Signal>{Signal::sleeping, Signal::woke}));
}

}  // namespace
}  // namespace vesk_platform::sleep_watch
