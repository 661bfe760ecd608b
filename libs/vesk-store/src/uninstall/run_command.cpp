// The service-manager commands, started with fork and exec and an argument vector: no shell ever
// reads them.

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vesk_store/uninstall/system.h"

namespace vesk_store::uninstall {

namespace {

std::string unit_of(std::string_view label) { return std::string(label) + ".service"; }

}  // namespace

std::string systemctl_program() {
  const char* program = std::getenv("VESK_SYSTEMCTL");
  return program != nullptr && *program != '\0' ? std::string(program) : std::string(kSystemctl);
}

std::filesystem::path system_bin_dir() {
  const char* dir = std::getenv("VESK_SYSTEM_BIN_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path("/usr/local/bin");
}

std::vector<std::string> agent_query_command(std::string_view label) {
  return {systemctl_program(), "--user", "is-active", "--quiet", unit_of(label)};
}

std::vector<std::string> agent_stop_command(std::string_view label) {
  // Disabling as well removes the enablement links, so nothing starts it again at the next login.
  return {systemctl_program(), "--user", "disable", "--now", "--quiet", unit_of(label)};
}

std::optional<std::filesystem::path> environment_home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  return std::filesystem::path(home);
}

std::optional<int> run_command(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  // Everything the child needs is built before the fork: after it only async-signal-safe calls.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The output is captured by nobody: it goes nowhere.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      if (null_fd > STDERR_FILENO) ::close(null_fd);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace vesk_store::uninstall
