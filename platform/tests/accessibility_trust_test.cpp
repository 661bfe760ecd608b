// The AT-SPI trust check against a stand-in accessibility bus service on a private message bus.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "vesk_platform/accessibility.h"

// Passed to posix_spawnp so the daemon inherits the test's environment.
extern char** environ;

namespace vesk_platform::accessibility {
namespace {

namespace fs = std::filesystem;

// A dbus-daemon of our own in a temporary folder, stopped with the test.
class PrivateBus {
 public:
  PrivateBus() {
    // Named by pid so that concurrent test processes get separate folders.
    dir_ = fs::temp_directory_path() / ("vesk-a11y-bus-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    address_ = "unix:path=" + (dir_ / "bus").string();
    const auto config = dir_ / "bus.conf";
    // A session bus on the folder's socket with EXTERNAL authentication, whose default policy
    // allows every send and owning any name, so FakeA11yBus can claim org.a11y.Bus.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>"
                          << address_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string config_arg = "--config-file=" + config.string();
    int fds[2];
    // A failed pipe leaves pid_ at -1, so running() is false and the test skips.
    if (::pipe(fds) != 0) return;
    // The daemon writes its address to this inherited descriptor; the child drops the read end, so
    // the parent sees end of file if the daemon dies.
    const std::string print_arg = "--print-address=" + std::to_string(fds[1]);
    const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile", print_arg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The daemon prints its address once it accepts connections.
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    // Reads byte by byte up to the newline, with each wait bounded by 10 s; a failed spawn, a
    // timeout or end of file stops early and leaves ready_ false.
    while (pid_ > 0 && ::poll(&pfd, 1, 10'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    ready_ = c == '\n';
    ::close(fds[0]);
  }
  ~PrivateBus() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A second call does nothing, since pid_ is reset; the test calls it to take the bus away in the
  // middle of a run.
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
  fs::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Serves org.a11y.Status.IsEnabled under org.a11y.Bus, as at-spi-bus-launcher does.
class FakeA11yBus {
 public:
  FakeA11yBus(const std::string& address, bool typed_boolean) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    // As a bus client the connection says Hello first, which it needs before it can own a name.
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    // The object is registered before the name is requested, so no call can arrive before it
    // exists.
    sd_bus_add_object_vtable(bus_, nullptr, "/org/a11y/bus", "org.a11y.Status",
                             typed_boolean ? kBooleanVtable : kTextVtable, this);
    ok_ = sd_bus_request_name(bus_, "org.a11y.Bus", 0) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        // The timeout is in microseconds: each round waits at most 20 ms, so stop_ is noticed
        // soon.
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  // The thread is joined before the bus is freed, since the thread works on bus_.
  ~FakeA11yBus() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  bool ok() const { return ok_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }

 private:
  static int get_bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    // sd-bus carries a 'b' value as an int; enabled_ is atomic because this runs on the bus
    // thread.
    const int value = static_cast<FakeA11yBus*>(self)->enabled_ ? 1 : 0;
    return sd_bus_message_append_basic(reply, 'b', &value);
  }
  static int get_text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Always the text "true", to show that a string is not taken as a boolean.
    return sd_bus_message_append_basic(reply, 's', "true");
  }
  static constexpr sd_bus_vtable kBooleanVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("IsEnabled", "b", get_bool, 0, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kTextVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("IsEnabled", "s", get_text, 0, 0),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> stop_{false};
  bool ok_ = false;
  std::thread thread_;
};

// Points the session bus at the private one for the test's duration.
class SessionBusEnv {
 public:
  explicit SessionBusEnv(const std::string& address) {
    // The destructor restores the old value if there was one; otherwise it removes the variable.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBusEnv() {
    if (saved_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> saved_;
};

bool trusted() {
  auto answer = atspi_accessibility().is_process_trusted();
  EXPECT_TRUE(answer.has_value());
  // A failure is recorded above and counts here as not trusted.
  return answer.value_or(false);
}

TEST(AccessibilityTrust, FollowsTheAccessibilityBusSwitch) {
  PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not be started";
  SessionBusEnv env(bus.address());

  EXPECT_FALSE(trusted()) << "no accessibility bus service";
  {
    FakeA11yBus a11y(bus.address(), true);
    ASSERT_TRUE(a11y.ok());
    EXPECT_TRUE(trusted());
    a11y.set_enabled(false);
    EXPECT_FALSE(trusted());
    a11y.set_enabled(true);
    EXPECT_TRUE(trusted());
  }
  // Leaving the scope drops the connection, and the owned name goes with it.
  EXPECT_FALSE(trusted()) << "service gone";
  {
    FakeA11yBus a11y(bus.address(), false);
    ASSERT_TRUE(a11y.ok());
    EXPECT_FALSE(trusted()) << "a value that is not a boolean";
  }
  bus.stop();
  EXPECT_FALSE(trusted()) << "bus gone";
  EXPECT_FALSE(trusted()) << "still gone, on a fresh connection attempt";
}

TEST(AccessibilityTrust, NoSessionBusIsNotTrusted) {
  SessionBusEnv env("unix:path=/nonexistent/vesk-no-bus");
  EXPECT_FALSE(trusted());
}

}  // namespace
}  // namespace vesk_platform::accessibility
