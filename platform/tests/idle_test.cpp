// The XScreenSaver idle probe against a private Xvfb server (skipped when Xvfb is missing).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "vesk_platform/idle.h"

// The spawned Xvfb gets the test process's own environment through posix_spawnp.
extern char** environ;

namespace vesk_platform::idle {
namespace {

using namespace std::chrono_literals;

// An Xvfb server on a display number it picks itself, stopped with the test.
class PrivateX {
 public:
  // Xvfb writes the number of the display it chose, then a newline, to the pipe given with
  // -displayfd, and this constructor reads it. If the pipe, the spawn or the read fails, or no
  // digits arrive within 10 seconds, name_ stays empty, and the fixture skips.
  PrivateX() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd_arg = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd_arg.c_str(), "-nolisten", "tcp", "-screen", "0", "64x64x24",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Each poll waits at most 100 ms. A timeout leaves revents at 0 and loops back to check the
    // deadline. A newline, end of file or read error ends the loop. For example, Xvfb writing
    // "99\n" gives the name ":99".
    while (pid_ > 0 && std::chrono::steady_clock::now() < end && ::poll(&pfd, 1, 100) >= 0) {
      char c = 0;
      if ((pfd.revents & (POLLIN | POLLHUP)) == 0) continue;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateX() { stop(); }
  // SIGTERM, then waitpid to reap the child. pid_ is reset, so the destructor's call after a
  // test's own stop() does nothing.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  const std::optional<std::string>& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> name_;
};

class XScreenSaver : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asks the shell whether Xvfb is on PATH before spawning it, so a machine without it skips
    // instead of failing.
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    x_ = std::make_unique<PrivateX>();
    if (!x_->name()) GTEST_SKIP() << "Xvfb did not start";
  }
  std::unique_ptr<PrivateX> x_;
};

TEST_F(XScreenSaver, IdleTimeGrowsWithoutInput) {
  auto idle = xscreensaver_idle(*x_->name());
  const double first = idle->seconds_since_last_input();
  ASSERT_FALSE(std::isnan(first));
  EXPECT_GE(first, 0.0);
  std::this_thread::sleep_for(300ms);
  const double later = idle->seconds_since_last_input();
  ASSERT_FALSE(std::isnan(later));
  // The 300 ms sleep must add at least 0.2 s of idle time, which leaves 100 ms of slack.
  EXPECT_GE(later - first, 0.2);
}

TEST_F(XScreenSaver, ALostServerIsUnknownAndDoesNotEndTheProcess) {
  auto idle = xscreensaver_idle(*x_->name());
  ASSERT_FALSE(std::isnan(idle->seconds_since_last_input()));
  // With the server gone, the probe must answer NaN. A second call must also answer NaN without
  // ending the process.
  x_->stop();
  EXPECT_TRUE(std::isnan(idle->seconds_since_last_input()));
  EXPECT_TRUE(std::isnan(idle->seconds_since_last_input()));
}

TEST(XScreenSaverNoDisplay, NoServerIsUnknown) {
  // No server is started on display :65000, so the probe cannot open it and answers NaN.
  EXPECT_TRUE(std::isnan(xscreensaver_idle(":65000")->seconds_since_last_input()));
}

TEST(FakeInputIdleTest, AnswersWhatWasSet) {
  FakeInputIdle fake(3.5);
  EXPECT_EQ(fake.seconds_since_last_input(), 3.5);
  fake.set(0.25);
  EXPECT_EQ(fake.seconds_since_last_input(), 0.25);
}

}  // namespace
}  // namespace vesk_platform::idle
