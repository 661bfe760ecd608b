// What a test of the real daemon on a private X server needs around it: programs that show
// windows, a stand-in logind whose session is unlocked, and shell helpers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vesk_platform/session_lock.h"
#include "vesk_testing/private_bus.h"

namespace vesk_daemon::testing {

// A program of the test, ended with the test.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& display) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("DISPLAY", display.c_str(), 1);
      const int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

// A stand-in logind whose session is never locked: without a session the daemon holds capture
// down as if the screen were locked.
class UnlockedSession {
 public:
  explicit UnlockedSession(const std::string& address) : connection_(address) {
    namespace lock = vesk_platform::session_lock;
    if (!connection_.connected()) return;
    sd_bus_add_object_vtable(connection_.get(), nullptr, lock::kAutoSessionPath, lock::kSessionInterface, kVtable,
                             nullptr);
    ok_ = sd_bus_request_name(connection_.get(), lock::kLogindService, 0) >= 0;
    connection_.serve();
  }
  bool ok() const { return ok_; }

 private:
  static int unlocked(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    const int value = 0;
    return sd_bus_message_append_basic(reply, 'b', &value);
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("LockedHint", "b", unlocked, 0, 0),
      SD_BUS_VTABLE_END,
  };

  bool ok_ = false;
  vesk_testing::BusConnection connection_;  // last: its thread stops before the rest goes
};

inline bool on_path(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a shell command.
inline std::string output_of(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

}  // namespace vesk_daemon::testing
