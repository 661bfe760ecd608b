#pragma once
// A busy working screen on an X display, seeded so that runs repeat: two terminals that print a
// log line every one to two seconds, a shell into which commands are typed, and the focus moving
// between them every 20 to 40 s. Every line it puts on screen carries a marker word, posted on
// the board at the moment it was printed or typed.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "busy_screen_markers.h"
#include "busy_screen_spawn.h"
#include "busy_screen_stop.h"
#include "vesk_testing/wait.h"
#include "x11_session.h"

namespace vesk_bench::busy_screen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vesk_daemon::testing::Child;

// Runs an xdotool command on the display to its end; waits in waitpid, so the moment it returns
// is the moment the keys were sent.
inline bool xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const pid_t pid = spawn(args, {{"DISPLAY", display}});
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A terminal that shows what is written into a pipe, as a build or a server log does.
class LogTerminal {
 public:
  LogTerminal(const std::string& display, const fs::path& fifo, const std::string& title, const std::string& geometry)
      : fifo_(fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    term_ = std::make_unique<Child>(
        std::vector<std::string>{"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry", geometry, "-T", title,
                                 "-xrm", "XTerm*cursorBlink: false", "-e", "cat", fifo.string()},
        display);
  }
  ~LogTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  LogTerminal(const LogTerminal&) = delete;
  LogTerminal& operator=(const LogTerminal&) = delete;

  // Waits until the terminal reads the pipe.
  bool open() {
    vesk_testing::wait_until([&] {
      fd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd_ >= 0;
    }, 60s);
    if (fd_ < 0) return false;
    return ::fcntl(fd_, F_SETFL, 0) == 0;
  }
  bool print(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

 private:
  fs::path fifo_;
  std::unique_ptr<Child> term_;
  int fd_ = -1;
};

class Workload {
 public:
  Workload(std::string display, const fs::path& dir, std::uint64_t seed, MarkerBoard& board)
      : display_(std::move(display)),
        seed_(seed),
        board_(board),
        build_(display_, dir / "build.fifo", "build", fmt::format("118x{}+0+0", kLogRows)),
        server_(display_, dir / "server.fifo", "server", fmt::format("118x{}+960+0", kLogRows)),
        shell_(std::make_unique<Child>(
            std::vector<std::string>{"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry", "238x19+0+712",
                                     "-T", "shell", "-xrm", "XTerm*cursorBlink: false", "-e", "bash", "--norc",
                                     "--noprofile", "-i"},
            display_, std::vector<std::string>{"PS1=dev@box:~/work$ ", "HISTFILE=/dev/null"})) {}

  ~Workload() { stop(); }
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;

  // Waits until the log terminals read their pipes and the three terminals are on screen; what
  // is missing when they do not.
  std::optional<std::string> ready() {
    if (!build_.open()) return "the build terminal does not read its pipe";
    if (!server_.open()) return "the server terminal does not read its pipe";
    const bool shown = vesk_testing::wait_until(
        [&] {
          build_window_ = vesk_daemon::testing::visible_window(display_, "--name '^build$'");
          server_window_ = vesk_daemon::testing::visible_window(display_, "--name '^server$'");
          shell_window_ = vesk_daemon::testing::visible_window(display_, "--name '^shell$'");
          return build_window_ && server_window_ && shell_window_;
        },
        60s);
    if (shown) {
      fill_logs();
      return std::nullopt;
    }
    return fmt::format("a terminal is not on screen (build {}, server {}, shell {})", build_window_.has_value(),
                       server_window_.has_value(), shell_window_.has_value());
  }

  void start() {
    threads_.emplace_back([this] { print_build(); });
    threads_.emplace_back([this] { print_server(); });
    threads_.emplace_back([this] { work_as_user(); });
  }

  // xdotool commands of the user that failed (the run goes on without them).
  int failed_commands() const { return failed_commands_; }

  void stop() {
    stop_.stop();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

 private:
  static std::int64_t uniform(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  }
  template <class T>
  static const T& one_of(std::mt19937_64& rng, const std::vector<T>& items) {
    return items[static_cast<std::size_t>(uniform(rng, 0, static_cast<std::int64_t>(items.size()) - 1))];
  }

  // A compiler's progress: one source file a line.
  static std::string build_line(std::mt19937_64& rng, int n, const std::string& word) {
    static const std::vector<std::string> dirs = {"capture", "store", "graph", "server", "daemon", "extract"};
    static const std::vector<std::string> exts = {"cpp", "cc", "h", "rs", "go"};
    static const std::vector<std::string> flags = {"-O2 -g", "-O2 -g -fPIC", "-O0 -g3", "-O3 -DNDEBUG", "-Os"};
    return fmt::format("[{:4}/1870] Compiling src/{}/{}.{}  c++ -std=c++23 {} -Wall -Wextra -Iinclude -Ibuild/gen -c",
                       n, one_of(rng, dirs), word, one_of(rng, exts), one_of(rng, flags));
  }

  // A web server's access log: one request a line.
  static std::string server_line(std::mt19937_64& rng, std::int64_t& clock_ms, const std::string& word) {
    static const std::vector<std::string> methods = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
    static const std::vector<std::string> routes = {"api/items", "api/users", "api/reports", "static", "api/jobs"};
    static const std::vector<std::string> exts = {"json", "csv", "md", "txt", "yaml"};
    clock_ms += uniform(rng, 1000, 2000);
    return fmt::format(
        "{:02}:{:02}:{:02}.{:03} INFO http {} /{}/{} status=200 bytes={} time={}ms from 10.0.{}.{} sent {}.{}",
        clock_ms / 3'600'000, clock_ms / 60'000 % 60, clock_ms / 1000 % 60, clock_ms % 1000, one_of(rng, methods),
        one_of(rng, routes), uniform(rng, 1000, 99999), uniform(rng, 200, 99999), uniform(rng, 2, 900),
        uniform(rng, 0, 9), uniform(rng, 2, 254), word, one_of(rng, exts));
  }

  // Both logs start full, as in a session that has been running for a while: from the first
  // line on, every new line scrolls the others.
  void fill_logs() {
    for (int n = 1; n <= kLogRows; ++n) {
      build_.print(build_line(build_rng_, n, build_words_.next()));
      server_.print(server_line(server_rng_, server_clock_ms_, server_words_.next()));
    }
  }

  void print_build() {
    for (int n = kLogRows + 1; stop_.wait_for(std::chrono::milliseconds(uniform(build_rng_, 1000, 2000))); ++n) {
      const std::string word = build_words_.next();
      if (build_.print(build_line(build_rng_, n, word))) board_.appeared({word}, "build", Clock::now());
    }
  }

  void print_server() {
    while (stop_.wait_for(std::chrono::milliseconds(uniform(server_rng_, 1000, 2000)))) {
      const std::string word = server_words_.next();
      if (server_.print(server_line(server_rng_, server_clock_ms_, word))) board_.appeared({word}, "server", Clock::now());
    }
  }

  // A command of the shell, with the marker words its typed text and its output show.
  struct Command {
    std::string text;
    std::vector<std::string> words;
  };
  static Command command(std::mt19937_64& rng, MarkerWords& words) {
    switch (uniform(rng, 0, 5)) {
      case 0:
      case 1: {
        const std::string word = words.next();
        return {fmt::format("echo deploy {}.sh finished in {}s", word, uniform(rng, 2, 300)), {word}};
      }
      case 2: {  // a listing: several new lines at once
        Command c{"printf '%s\\n'", {}};
        for (std::int64_t i = uniform(rng, 2, 5); i > 0; --i) {
          c.words.push_back(words.next());
          c.text += " notes/" + c.words.back() + ".md";
        }
        return c;
      }
      case 3:
        return {fmt::format("seq {} {}", uniform(rng, 1, 50), uniform(rng, 60, 70)), {}};
      case 4:
        return {"pwd", {}};
      default: {
        const std::string word = words.next();
        return {fmt::format("grep -n TODO src/{}.py", word), {word}};
      }
    }
  }

  // Types commands into the shell while it has the focus; reads the logs (a key now and then,
  // nothing typed) while one of them has it. The focus moves every 20 to 40 s.
  void work_as_user() {
    std::mt19937_64 rng(seed_ * 4 + 3);
    MarkerWords words(seed_ * 4 + 3, 'k');
    const std::uint32_t order[] = {*shell_window_, *build_window_, *shell_window_, *server_window_};
    const auto run = [&](std::vector<std::string> args) {
      if (!xdotool(display_, std::move(args))) ++failed_commands_;
    };
    for (std::size_t turn = 0;; ++turn) {
      const std::uint32_t window = order[turn % 4];
      run({"windowactivate", "--sync", std::to_string(window)});
      const auto until = Clock::now() + std::chrono::seconds(uniform(rng, 20, 40));
      while (Clock::now() < until) {
        if (window == *shell_window_) {
          const Command c = command(rng, words);
          run({"type", "--delay", "90", c.text});
          board_.appeared(c.words, "shell", Clock::now());
          run({"key", "Return"});
          if (!stop_.wait_for(std::chrono::milliseconds(uniform(rng, 1500, 5000)))) return;
        } else {
          run({"key", "shift"});
          if (!stop_.wait_for(std::chrono::milliseconds(uniform(rng, 2000, 6000)))) return;
        }
      }
    }
  }

  static constexpr int kLogRows = 40;  // the log terminals' height in lines

  std::string display_;
  std::uint64_t seed_;
  MarkerBoard& board_;
  LogTerminal build_;
  LogTerminal server_;
  std::unique_ptr<Child> shell_;
  std::optional<std::uint32_t> build_window_, server_window_, shell_window_;
  std::mt19937_64 build_rng_{seed_ * 4 + 1};
  MarkerWords build_words_{seed_ * 4 + 1, 'b'};
  std::mt19937_64 server_rng_{seed_ * 4 + 2};
  MarkerWords server_words_{seed_ * 4 + 2, 'd'};
  std::int64_t server_clock_ms_ = 9 * 3'600'000;
  std::atomic<int> failed_commands_ = 0;
  StopFlag stop_;
  std::vector<std::thread> threads_;
};

}  // namespace vesk_bench::busy_screen
