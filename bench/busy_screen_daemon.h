#pragma once
// The daemon program under test as a process of the benchmark: the given binary on the given X
// display and system bus, its standard output and error in a file, killed at the end as a user's
// system would.

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "busy_screen_spawn.h"

namespace vesk_bench::busy_screen {

class DaemonRun {
 public:
  // `args` after the program; `env` on top of the benchmark's own environment.
  DaemonRun(const std::filesystem::path& binary, std::vector<std::string> args, const EnvChanges& env,
            const std::filesystem::path& log) {
    args.insert(args.begin(), binary.string());
    pid_ = spawn(args, env, log);
  }
  ~DaemonRun() { kill(); }
  DaemonRun(const DaemonRun&) = delete;
  DaemonRun& operator=(const DaemonRun&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // Waits for a run that ends by itself; its exit status.
  std::optional<int> wait() {
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exit_status_;
  }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

}  // namespace vesk_bench::busy_screen
