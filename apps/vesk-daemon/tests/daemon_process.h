// The daemon program as a real process of the test: its arguments, environment and file-creation
// mask, its standard error kept in a file, and its exit awaited without guessing a time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "vesk_testing/wait.h"

extern char** environ;

namespace vesk_daemon::testing {

class DaemonProcess {
 public:
  struct Options {
    std::vector<std::string> args;
    // Variables set (a value) or removed (none) on top of the test's own environment.
    std::map<std::string, std::optional<std::string>> env;
    mode_t umask = 022;

    Options& with_args(std::vector<std::string> a) { args = std::move(a); return *this; }
    Options& with_env(const std::string& name, std::optional<std::string> value) {
      env[name] = std::move(value);
      return *this;
    }
    Options& with_umask(mode_t mask) { umask = mask; return *this; }
  };
  // The arguments alone.
  static Options args(std::vector<std::string> a) { return Options().with_args(std::move(a)); }

  // Starts build/bin/vesk-daemon; its standard error goes to `stderr_file`.
  DaemonProcess(std::filesystem::path stderr_file, const Options& options) : stderr_file_(std::move(stderr_file)) {
    std::vector<std::string> argv_text = {VESK_DAEMON_BINARY};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Never the user's own session bus or display unless a test names one.
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    env.erase("DISPLAY");
    for (const auto& [name, value] : options.env) {
      if (value) env[name] = *value;
      else env.erase(name);
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);

    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int err = ::open(stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::umask(options.umask);
      ::dup2(null_in, 0);
      ::dup2(err, 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(err);
    ::close(null_in);
  }

  ~DaemonProcess() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !status_; }

  // The exit status once the process has ended; none when it was killed or did not end in time.
  std::optional<int> wait_exit() {
    vesk_testing::wait_until([&] { return reap(); }, std::chrono::minutes(5));
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

  // Holds the process still (it keeps its locks and files open) and lets it go on again.
  void pause() const { ::kill(pid_, SIGSTOP); }
  void resume() const { ::kill(pid_, SIGCONT); }

  // Ends the process as a user or the system would: by killing it, never in order.
  void kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }

  std::string stderr_text() const { return vesk_daemon_test::read_whole(stderr_file_); }
  std::vector<std::string> lines() const {
    std::vector<std::string> lines;
    std::istringstream in(stderr_text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool has_line(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  bool reap() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }

  std::filesystem::path stderr_file_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace vesk_daemon::testing
