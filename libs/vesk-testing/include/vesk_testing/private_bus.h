#pragma once
// A private message bus for tests: a dbus-daemon of our own in a temporary folder, and a
// connection to it served on a thread of its own, for stand-in services. Never touches the
// user's session bus.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace vesk_testing {

// A dbus-daemon of our own in a temporary folder, stopped with the test.
class PrivateBus {
 public:
  PrivateBus() {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() / ("vesk-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    fs::create_directories(dir_);
    address_ = "unix:path=" + (dir_ / "bus").string();
    const auto config = dir_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>"
                          << address_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string config_arg = "--config-file=" + config.string();
    // dbus-daemon prints its address once it accepts connections: that is the moment to go on.
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string print_arg = "--print-address=" + std::to_string(fds[1]);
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
    while (pid_ > 0 && ::poll(&pfd, 1, 10'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    ready_ = c == '\n';
    ::close(fds[0]);
  }
  ~PrivateBus() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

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
  std::filesystem::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A fixture with a fresh private bus per test; skipped where dbus-daemon is missing or does not start.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_ = std::make_unique<PrivateBus>();
    if (!bus_->running()) GTEST_SKIP() << "dbus-daemon did not start";
  }
  std::unique_ptr<PrivateBus> bus_;
};

// A client connection to a bus, served on its own thread once `serve` is called, until destroyed.
// A stand-in service holds one as its last member, so the thread stops before the rest goes.
class BusConnection {
 public:
  explicit BusConnection(const std::string& address) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    connected_ = sd_bus_start(bus_) >= 0;
  }
  ~BusConnection() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  bool connected() const { return connected_; }
  sd_bus* get() const { return bus_; }

  // Each turn handles every waiting message, then runs `turn`, then waits up to `wait_us` for more.
  void serve(std::function<void()> turn = {}, std::uint64_t wait_us = 20'000) {
    thread_ = std::thread([this, turn = std::move(turn), wait_us] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        if (turn) turn();
        sd_bus_wait(bus_, wait_us);
      }
    });
  }

 private:
  sd_bus* bus_ = nullptr;
  bool connected_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vesk_testing
