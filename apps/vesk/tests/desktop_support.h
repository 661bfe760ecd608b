#pragma once
// Programs a desktop test starts beside its private X server: a child process ended when dropped,
// a one-shot command, and the window manager (openbox with no key or mouse bindings, since its
// defaults take Alt+Space for the window menu).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vesk_platform/x11_test_server.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/wait.h"
#include "x_connection.h"

extern char** environ;

namespace vesk_app_test {

// A child process started with an argument vector, ended when dropped.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Runs a command to its end: its exit status, or -1.
inline int run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have(const char* program) { return run({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}) == 0; }

// Openbox on $DISPLAY with a configuration that binds no keys or buttons.
class WindowManager {
 public:
  WindowManager() {
    const std::string rc = (config_.path() / "rc.xml").string();
    if (std::FILE* f = std::fopen(rc.c_str(), "w")) {
      std::fputs("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                 "<keyboard></keyboard><mouse></mouse></openbox_config>\n", f);
      std::fclose(f);
    }
    openbox_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable", "--config-file", rc});
  }
  bool started() const { return openbox_->started(); }

  // Whether it frames the windows mapped from now on. It names its check window on the root before
  // it takes windows over, and a window mapped in between can stay unmapped for good (its request
  // to map is dropped): windows of its own are mapped, one after another, until one is framed.
  bool manages_windows(vesk_platform::x11::TestServer& server) const {
    if (!server.name()) return false;
    const XConnection x(*server.name());
    if (!x.ok()) return false;
    return vesk_testing::wait_until([&] {
      if (!x.window_manager_running()) return false;
      const std::uint32_t probe = server.create_window({.area = {0, 0, 40, 40}});
      const bool framed = vesk_testing::wait_until([&] { return x.frame_of(probe).has_value(); }, std::chrono::seconds(2));
      server.destroy_window(probe);
      return framed;
    });
  }

 private:
  vesk_testing::TempDir config_;
  std::unique_ptr<Child> openbox_;  // ended before its configuration goes
};

}  // namespace vesk_app_test
