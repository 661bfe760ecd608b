#pragma once
// Helpers for the keychain tests: re-running one test of this binary in a child process with its
// own environment (its own session bus, HOME and so on).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace keychain_test {

inline constexpr const char* kInnerVariable = "VESK_KEYCHAIN_TEST_INNER";

// True inside the child that ChildRun starts.
inline bool is_inner() { return std::getenv(kInnerVariable) != nullptr; }

inline bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ChildResult {
  int status = -1;  // exit code, or -1 when it did not exit normally
  std::string output;
};

// Runs argv with the current environment changed by `set` (a value) and `unset` (no value), and
// collects its standard output and error.
inline ChildResult run_child(const std::vector<std::string>& argv,
                             const std::map<std::string, std::optional<std::string>>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v)
      merged[k] = *v;
    else
      merged.erase(k);
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : merged) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::dup2(pipefd[1], 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

inline std::string self_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

inline std::string current_test_filter() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

// The environment of a child that must not see the user's desktop session: HOME and the XDG
// folders in `home`, no display (which would let GLib start a bus of its own), no bus address.
inline std::map<std::string, std::optional<std::string>> isolated_env(const std::filesystem::path& home) {
  std::filesystem::create_directories(home / "runtime");
  ::chmod((home / "runtime").c_str(), 0700);
  return {
      {kInnerVariable, "1"},
      {"HOME", home.string()},
      {"XDG_RUNTIME_DIR", (home / "runtime").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"VESK_KEYCHAIN_DIR", std::nullopt},
      {"GNOME_KEYRING_CONTROL", std::nullopt},
  };
}

// A session bus configuration listening in `dir`, with no activatable services unless
// `services` names a folder of service files.
inline std::string write_bus_config(const std::filesystem::path& dir,
                                    const std::optional<std::filesystem::path>& services = std::nullopt) {
  auto path = dir / "session.conf";
  const std::string servicedir = services ? "  <servicedir>" + services->string() + "</servicedir>\n" : "";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=%s</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "%s"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n",
               dir.c_str(), servicedir.c_str());
  std::fclose(f);
  return path.string();
}

}  // namespace keychain_test
