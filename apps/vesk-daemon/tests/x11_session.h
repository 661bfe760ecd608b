// What a test of the real daemon on a private X server needs around it: programs that show
// windows, a stand-in logind whose session is unlocked, and shell helpers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_platform/session_lock.h"
#include "vesk_testing/private_bus.h"

extern char** environ;

namespace vesk_daemon::testing {

// A program of the test on `display`, with `extra_env` ("NAME=value") on top of the test's own
// environment; ended with the test.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::string& display, const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("DISPLAY=")) continue;
      env_text.emplace_back(*e);
    }
    env_text.push_back("DISPLAY=" + display);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status once the program has ended by itself (-1 for a signal); none while it runs.
  std::optional<int> exit_status() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exit_status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

// A stand-in logind whose session is never locked, so that the daemon's lock query has an answer.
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

// The newest visible window on `display` that `xdotool search` finds with `criteria`
// (e.g. "--class Xmessage"); none yet.
inline std::optional<std::uint32_t> visible_window(const std::string& display, const std::string& criteria) {
  std::istringstream ids(output_of("DISPLAY=" + display + " xdotool search --onlyvisible " + criteria + " 2>/dev/null"));
  std::optional<std::uint32_t> window;
  for (std::uint32_t id = 0; ids >> id;) window = id;
  return window;
}

}  // namespace vesk_daemon::testing
