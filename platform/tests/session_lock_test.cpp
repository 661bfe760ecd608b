// The logind lock probe against a stand-in logind on a private message bus.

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
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "vesk_platform/session_lock.h"

// The spawned dbus-daemon gets the test process's own environment.
extern char** environ;

namespace vesk_platform::session_lock {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A dbus-daemon of our own in a temporary folder, stopped with the test.
class PrivateBus {
 public:
  PrivateBus() {
    // The pid and a per-process counter make the folder unique, both between fixtures in one
    // process and between test processes running at the same time.
    dir_ = fs::temp_directory_path() / ("vesk-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    fs::create_directories(dir_);
    const auto socket = dir_ / "bus";
    address_ = "unix:path=" + socket.string();
    const auto config = dir_ / "bus.conf";
    // Writes a session-bus config that listens only on the socket in this folder and uses EXTERNAL
    // authentication. Its policy lets any connection own any name and send to any destination, so
    // FakeLogind may claim the name it requests.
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
    // --print-address makes the daemon write its address, ending in a newline, to this descriptor.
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
    // Reads one byte at a time, waiting up to 10 s for each byte. A timeout, poll error, end of
    // file or failed spawn stops the loop early, and ready_ is set only if the last byte read was
    // the newline.
    while (pid_ > 0 && ::poll(&pfd, 1, 10'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    ready_ = c == '\n';
    ::close(fds[0]);
  }
  // The daemon is stopped before its folder, which holds the socket, is removed. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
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
  // The bus counts as running only if the child was spawned and also printed its address.
  bool running() const { return pid_ > 0 && ready_; }
  const std::string& address() const { return address_; }

 private:
  // An inline static counter, incremented by each constructor, so the folder names differ within
  // one process.
  static inline int counter_ = 0;
  fs::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A stand-in for logind that serves one session object with a LockedHint of the given D-Bus type.
class FakeLogind {
 public:
  // Connects as a bus client and serves the chosen vtable at kAutoSessionPath under
  // kSessionInterface, with this object as the getters' userdata. It then requests kLogindService.
  // ok_ is true only if that name was granted. If sd_bus_start fails, ok_ stays false and no
  // thread is started. The thread dispatches every queued message, then waits up to 20'000
  // microseconds, so stop_ is checked at least every 20 ms.
  FakeLogind(const std::string& address, bool hint_is_boolean) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    sd_bus_add_object_vtable(bus_, nullptr, kAutoSessionPath, kSessionInterface,
                             hint_is_boolean ? kBooleanVtable : kTextVtable, this);
    ok_ = sd_bus_request_name(bus_, kLogindService, 0) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  // stop_ is set and the thread joined before the bus is released, so the thread never touches a
  // freed bus.
  ~FakeLogind() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  bool ok() const { return ok_; }
  void set_locked(bool locked) { locked_ = locked; }

 private:
  // Reads locked_ afresh on every property Get, so set_locked shows in the next query without any
  // change signal. sd-bus takes a 'b' value as an int holding 0 or 1.
  static int get_bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    const int value = static_cast<FakeLogind*>(self)->locked_ ? 1 : 0;
    return sd_bus_message_append_basic(reply, 'b', &value);
  }
  // Always answers the string "yes", so the probe meets a LockedHint whose type is not boolean.
  static int get_text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append_basic(reply, 's', "yes");
  }
  static constexpr sd_bus_vtable kBooleanVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("LockedHint", "b", get_bool, 0, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kTextVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("LockedHint", "s", get_text, 0, 0),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  // Atomic because the test thread writes it through set_locked while the bus thread reads it in
  // get_bool.
  std::atomic<bool> locked_{false};
  std::atomic<bool> stop_{false};
  bool ok_ = false;
  std::thread thread_;
};

class LogindLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_ = std::make_unique<PrivateBus>();
    if (!bus_->running()) GTEST_SKIP() << "dbus-daemon did not start";
  }
  std::unique_ptr<PrivateBus> bus_;
};

TEST_F(LogindLock, ReadsTheLockedHintOfTheSession) {
  // FakeLogind owns its name before the probe is created, so the probe's first query finds the
  // session.
  FakeLogind logind(bus_->address(), true);
  ASSERT_TRUE(logind.ok());
  auto probe = logind_session_lock(bus_->address());
  auto session = probe->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, false);
  // No signal is sent here. The probe sees the new value only because get_bool reads locked_ on
  // each query.
  logind.set_locked(true);
  session = probe->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, true);
}

TEST_F(LogindLock, NoLogindIsNoSession) {
  auto probe = logind_session_lock(bus_->address());
  // Nothing owns the logind name yet, so the first query finds no session. The second query below
  // uses this same probe object.
  EXPECT_EQ(probe->current_session(), std::nullopt);
  // Once logind appears, the same probe finds the session on its kept connection.
  FakeLogind logind(bus_->address(), true);
  ASSERT_TRUE(logind.ok());
  logind.set_locked(true);
  auto session = probe->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, true);
}

TEST_F(LogindLock, AHintOfAnotherTypeIsASessionThatDoesNotSay) {
  FakeLogind logind(bus_->address(), false);
  ASSERT_TRUE(logind.ok());
  auto session = logind_session_lock(bus_->address())->current_session();
  ASSERT_TRUE(session.has_value());
  // A LockedHint of string type still counts as a session, but its lock state is left unknown.
  EXPECT_EQ(session->screen_is_locked, std::nullopt);
}

TEST_F(LogindLock, ALostOrMissingBusIsNoSession) {
  const std::string address = bus_->address();
  auto probe = logind_session_lock(address);
  {
    // The block ends FakeLogind, which flushes and closes its connection, before the daemon itself
    // is stopped.
    FakeLogind logind(address, true);
    ASSERT_TRUE(logind.ok());
    ASSERT_TRUE(probe->current_session().has_value());
  }
  // Stopping the daemon breaks the probe's kept connection, so the next query must answer nullopt.
  bus_->stop();
  EXPECT_EQ(probe->current_session(), std::nullopt);
  // An address whose socket does not exist also gives no session.
  EXPECT_EQ(logind_session_lock("unix:path=/nonexistent/vesk/bus")->current_session(), std::nullopt);
}

TEST(FakeSessionLockTest, AnswersWhatWasSetAndCountsCalls) {
  FakeSessionLock fake;
  EXPECT_EQ(fake.current_session()->screen_is_locked, false);
  fake.set_locked(true);
  EXPECT_EQ(fake.current_session()->screen_is_locked, true);
  fake.set_no_hint();
  EXPECT_EQ(fake.current_session()->screen_is_locked, std::nullopt);
  fake.set_no_session();
  EXPECT_EQ(fake.current_session(), std::nullopt);
  // All four queries are counted, including the last one that answered nullopt.
  EXPECT_EQ(fake.calls(), 4);
}

}  // namespace
}  // namespace vesk_platform::session_lock
