// Reading a secret from the terminal: echo off while it is typed, back on whatever happens.
#include "cli/keys/silent_line.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

namespace vesk_daemon::cli {
namespace {

// The attributes to put back, for the signal handler; set only while echo is off.
termios g_saved{};
volatile sig_atomic_t g_echo_off = 0;

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// Puts the terminal back, then dies of the signal as it would have without this handler.
extern "C" void restore_and_reraise(int signal_number) {
  if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

class EchoOff {
 public:
  EchoOff() {
    termios attributes{};
    if (::tcgetattr(STDIN_FILENO, &attributes) != 0) return;
    g_saved = attributes;
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &action, &previous_[i]);
    attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g_echo_off = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &attributes) != 0) {
      g_echo_off = 0;
      restore_handlers();
      return;
    }
    active_ = true;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() { restore(); }

  // Echo back on and the handlers as they were; the cursor leaves the silent line.
  void restore() {
    if (!active_) return;
    active_ = false;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_echo_off = 0;
    restore_handlers();
    std::fputs("\n", stderr);
  }

 private:
  void restore_handlers() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }

  std::array<struct sigaction, kEndingSignals.size()> previous_{};
  bool active_ = false;
};

}  // namespace

std::expected<std::string, std::string> read_silent_line(std::string_view prompt) {
  std::optional<EchoOff> echo_off;
  if (::isatty(STDIN_FILENO)) {
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    echo_off.emplace();
  }
  std::string line;
  std::getline(std::cin, line);
  const bool failed = std::cin.bad();
  if (echo_off) echo_off->restore();
  if (failed) return std::unexpected(std::string("could not read standard input"));
  return line;
}

}  // namespace vesk_daemon::cli
