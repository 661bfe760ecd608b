// The reads against the real AT-SPI stack: a private session bus, the accessibility bus launcher,
// an X server of our own and a Qt window with a focused password entry. Skipped where any of them
// is missing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_base/unique_fd.h"
#include "vesk_capture/accessibility.h"
#include "vesk_testing/private_bus.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/wait.h"

#ifdef VESK_TEST_QT_WIDGETS
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#endif

extern char** environ;

namespace vesk_capture::ax {
namespace {

using vesk_testing::ScopedEnv;

constexpr const char* kHelperEnv = "VESK_TEST_PASSWORD_WINDOW";

#ifdef VESK_TEST_QT_WIDGETS
// The test binary started again as the window under test: a name field and a focused password field.
int run_password_window() {
  int argc = 1;
  char name[] = "vesk-password-window";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* user = new QLineEdit;
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  layout->addWidget(user);
  layout->addWidget(password);
  window.setGeometry(100, 100, 400, 200);
  window.show();
  window.activateWindow();
  password->setFocus();
  return app.exec();
}

const bool kIsHelper = [] {
  if (std::getenv(kHelperEnv) != nullptr) std::_Exit(run_password_window());
  return false;
}();
#endif

// A child process, stopped and reaped with its owner.
class Child {
 public:
  Child() = default;
  Child(std::vector<std::string> args, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& e : extra_env) env.push_back(e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&& other) noexcept {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
  ~Child() { stop(); }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Reads one line a child writes to the pipe it was given, e.g. an address or a display number.
std::optional<std::string> read_line(int fd, int timeout_ms) {
  std::string line;
  pollfd pfd{fd, POLLIN, 0};
  char c = 0;
  while (::poll(&pfd, 1, timeout_ms) > 0 && ::read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// A child that reports readiness on a pipe whose write end it is told about on its command line.
struct Reporting {
  Child child;
  std::optional<std::string> line;
};
Reporting start_reporting(std::vector<std::string> args, const std::string& fd_flag_prefix, bool flag_separate) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const vesk_base::UniqueFd read_end(fds[0]);
  vesk_base::UniqueFd write_end(fds[1]);
  // The child's end must survive the exec.
  ::fcntl(write_end.get(), F_SETFD, 0);
  if (flag_separate) {
    args.push_back(fd_flag_prefix);
    args.push_back(std::to_string(write_end.get()));
  } else {
    args.push_back(fd_flag_prefix + std::to_string(write_end.get()));
  }
  Reporting r{Child(std::move(args), {}), std::nullopt};
  write_end.reset();
  if (r.child.pid() > 0) r.line = read_line(read_end.get(), 60'000);
  return r;
}

TEST(AxAtspi, PasswordEntryFocusIsSeen) {
#ifndef VESK_TEST_QT_WIDGETS
  GTEST_SKIP() << "built without Qt Widgets";
#else
  const char* launcher = "/usr/libexec/at-spi-bus-launcher";
  for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/bin/Xvfb", launcher}) {
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  }
  const vesk_testing::TempDir dir("vesk-atspi");
  ScopedEnv home("HOME", dir.path().string());
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", dir.path().string());

  vesk_testing::PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon did not start";
  ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  ScopedEnv no_display("DISPLAY", std::nullopt);

  // The accessibility bus, switched on.
  Child a11y({launcher, "--launch-immediately", "--a11y=1"}, {});
  if (!vesk_testing::wait_until(
          [] { return vesk_platform::accessibility::atspi_accessibility().is_process_trusted().value_or(false); })) {
    GTEST_SKIP() << "the accessibility bus did not come up";
  }

  // An X server and the window.
  auto x = start_reporting({"/usr/bin/Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, "-displayfd", true);
  if (!x.line) GTEST_SKIP() << "Xvfb did not start";
  Child window({"/proc/self/exe"}, {std::string(kHelperEnv) + "=1", "DISPLAY=:" + *x.line, "QT_QPA_PLATFORM=xcb",
                                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
  ASSERT_GT(window.pid(), 0);

  ASSERT_TRUE(vesk_testing::wait_until([] { return secure_field_focused().value_or(false); }))
      << "the focused password entry was not seen";
  auto role = focused_role();
  ASSERT_TRUE(role && *role);
  EXPECT_NE((*role)->find("AXSubrole=AXSecureTextField"), std::string::npos) << **role;

  auto frames = window_frames(window.pid());
  ASSERT_TRUE(frames) << debug_name(frames.error());
  ASSERT_FALSE(frames->empty());
  EXPECT_GT(frames->front().width, 0.0);

  auto vocabulary = window_vocabulary(window.pid());
  ASSERT_TRUE(vocabulary);
  ASSERT_FALSE(vocabulary->empty());
  EXPECT_FALSE(vocabulary->front().attribute_names.empty());

  // A plain widget window shows no document.
  auto document = document_url_at(window.pid(), frames->front());
  ASSERT_TRUE(document) << debug_name(document.error());
  EXPECT_FALSE(*document);

  // A running process that publishes no tree (here the X server) has no window to match, which is
  // not the accessibility bus failing; a process that has ended is gone.
  auto treeless = window_frames(x.child.pid());
  ASSERT_TRUE(treeless) << debug_name(treeless.error());
  EXPECT_TRUE(treeless->empty());
  EXPECT_EQ(document_url_at(x.child.pid(), frames->front()).error(), AxUnavailable::NoMatchingWindow);
  Child ended({"/bin/true"}, {});
  const pid_t ended_pid = ended.pid();
  ended.stop();
  EXPECT_EQ(window_frames(ended_pid).error(), AxUnavailable::Gone);
  EXPECT_EQ(document_url_at(ended_pid, frames->front()).error(), AxUnavailable::Gone);
#endif
}

}  // namespace
}  // namespace vesk_capture::ax
