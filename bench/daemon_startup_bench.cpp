// The daemon program on a large memory (100,000 frames, 100,000 nodes, 1,000,000 sightings and
// 1,000,000 recognised lines): the time from its start to a bound socket that answers hello, its
// resident memory once started, and the CPU its idle main loop uses in a minute. The daemon runs
// as a real process in a home of its own, with its keys in a file keychain.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench_graph_data.h"
#include "bench_store.h"
#include "bench_text.h"
#include "vesk_proto/client.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vesk_bench::check;

struct Home {
  vesk_testing::TempDir dir{"vesk-daemon-bench"};
  vesk_testing::ScopedEnv home{"HOME", dir.path().string()};
  vesk_testing::ScopedEnv keys{"VESK_KEYCHAIN_DIR", (dir / "keychain").string()};
  vesk_testing::ScopedEnv display{"DISPLAY", std::nullopt};
  fs::path data = dir / "Library" / "Application Support" / "vesk";
  fs::path socket = data / "state" / "veskd.sock";

  Home() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    fs::create_directories(data);
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    check(key.has_value(), "key");
    auto store = vesk_store::Store::open(data / "user.db", *key, now);
    check(store.has_value(), "open");
    auto display = store->upsert_display(
        vesk_store::archive::DisplayInfo{.display_uuid = "bench-display", .width_px = 2880, .height_px = 1800}, now);
    check(display.has_value(), "display");
    auto segment = store->open_segment(*display, 0, "bench");
    check(segment.has_value(), "segment");
    vesk_bench::Vocabulary vocab(4'000);
    std::mt19937_64 rng(42);
    const auto started = std::chrono::steady_clock::now();
    vesk_bench::write_graph_data(vesk_store::testing::connection_of(*store), vocab, rng, *display, *segment, now);
    fmt::print(stderr, "daemon-startup-bench: memory written in {:.1f} s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
};

Home& home() {
  static Home h;
  return h;
}

class Daemon {
 public:
  explicit Daemon(const char* argument = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {VESK_DAEMON_BINARY, argument, nullptr};
    check(::posix_spawn(&pid_, VESK_DAEMON_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) == 0,
          "spawn");
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Daemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Polls until the socket answers hello.
  void wait_for_socket() const {
    for (;;) {
      auto reply = vesk_server::request(home().socket, vesk_server::proto::Request::Hello{}, 1s);
      if (reply) return;
      int status = 0;
      check(::waitpid(pid_, &status, WNOHANG) == 0, "daemon still running");
      std::this_thread::sleep_for(1ms);
    }
  }
  void wait_exit() {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The resident set in bytes.
  std::int64_t rss_bytes() const {
    std::ifstream status(fmt::format("/proc/{}/status", pid_));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
  }
  // User and system CPU time so far, in clock ticks.
  std::int64_t cpu_ticks() const {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid_));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    std::int64_t utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
  }

 private:
  pid_t pid_ = -1;
};

// A first run creates the delivery database, its key and the installation identity, so the
// timed starts open what exists, as every start after the first does.
void first_start() {
  static bool done = [] {
    Daemon once("0");
    once.wait_exit();
    return true;
  }();
  (void)done;
}

void BM_StartToBoundSocket(benchmark::State& state) {
  home();
  first_start();
  std::int64_t rss = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    Daemon daemon;
    daemon.wait_for_socket();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    rss = daemon.rss_bytes();
  }
  state.counters["rss_mib"] = static_cast<double>(rss) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StartToBoundSocket)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdleLoopCpuOverAMinute(benchmark::State& state) {
  home();
  first_start();
  double cpu_ms = 0;
  for (auto _ : state) {
    Daemon daemon;
    daemon.wait_for_socket();
    const std::int64_t before = daemon.cpu_ticks();
    std::this_thread::sleep_for(60s);
    cpu_ms = static_cast<double>(daemon.cpu_ticks() - before) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  state.counters["cpu_ms_per_minute"] = cpu_ms;
  state.counters["cpu_percent"] = cpu_ms / 600.0;
}
BENCHMARK(BM_IdleLoopCpuOverAMinute)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
