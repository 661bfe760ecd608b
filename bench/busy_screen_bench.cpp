// A busy screen replayed through the real daemon: its own capture, change detection, recognition
// and filing, on a private 1920x1080 Xvfb with openbox, for a few minutes of a seeded workload
// (busy_screen_workload.h: two terminals printing a line every one to two seconds, commands typed
// into a third, the focus moving every 20 to 40 s). It prints the frames kept, the kept frames
// left without text, the daemon's CPU seconds a minute and the time from a line appearing (the
// moment the workload printed or typed it) to a search over the control socket first finding its
// marker word. Run by hand: build/bench/busy-screen-bench [--daemon PATH] [--seconds N] ...
//
// Figures, default options (180 s, seed 1), on a machine shared with seven other builds (load
// average 15 to 25 on 8 cores, which slows the reader several times over):
//   before (the one-slot reader on one thread):
//     frames kept 156, without text 147 (94.2 %, all shed by the backlog);
//     daemon CPU 56.8 s a minute (50.1 s without the threads serving the benchmark's searches;
//     the reader 43.9 s); line shown -> searchable median 41.3 s, 90th percentile 56.5 s, worst
//     85.0 s, 248 of 249 words found; a frame read in 22.3 s at the median.
//     Load average 22.45 at the start, 15.14 at the end. A second run: 176 kept, 168 (95.5 %)
//     without text, 54.6 s a minute (47.2), median 52.4 s, worst 75.1 s; load 18.7 to 22.6.
//   after (lines that moved taken over, rows read again split between two reader threads):
//     frames kept 169, without text 59 (34.9 %, all shed by the backlog); daemon CPU 64.9 s a
//     minute (63.0 s without the search threads; the readers 18.2 + 37.5 s); line shown ->
//     searchable median 2.8 s, 90th percentile 11.0 s, worst 53.6 s, 250 of 250 words found; a
//     frame read in 1.1 s at the median, 15.8 s at worst. Load average 14.29 to 16.60. A second
//     run: 171 kept, 76 (44.4 %) without text, 70.6 s a minute (68.1), median 3.7 s, worst 53.6
//     s; load 17.3 to 14.7.
//   after (only the runs of text holding new pixels read, each within its own window, as blocks;
//   measured on the same machine with up to five builds running on other cores, the benchmark
//   and daemon on three cores of their own):
//     frames kept 160, without text 12 (7.5 %, all shed while the first page was read whole,
//     models loading, in the first 15 s; none after); daemon CPU 24.6 s a minute (23.9 s without
//     the search threads; the readers 11.3 + 4.6 s, the daemon's own thread 7.6 s); line shown ->
//     searchable median 1.2 s, 90th percentile 2.7 s, worst 15.3 s, 249 of 250 words found; a
//     frame read in 0.1 s at the median. Load average 7.66 to 5.44. A second run: 162 kept, 11
//     (6.8 %) without text (again all in the first 15 s), 21.9 s a minute (the readers 12.0 + 3.9
//     s), median 1.2 s, worst 13.1 s, 251 of 251 words found; load 4.49 to 3.77. The same build before it
//     (the reader of the entry above), in one sitting: 167 kept, 40 (24.0 %) without text, 61.6 s
//     a minute (the readers 32.6 + 22.5 s), median 2.4 s, worst 53.7 s; load 0.97 to 12.45.
//   after (a page not seen before found as lines and read in parts by both readers, tall runs read
//   as blocks; same machine and pinning, in one sitting with the entry above's build):
//     frames kept 170, without text 7 (4.1 %: five behind the first reading, 7.4 s with both
//     readers' models loading, two behind a 3.9 s reading when a window came forward); daemon CPU
//     19.1 s a minute (the readers 6.9 + 4.7 s, the daemon's own thread 6.5 s); median 1.1 s, 90th
//     percentile 2.2 s, worst 6.8 s, 250 of 250 words; load 5.86 to 5.93. Another run: 169 kept, 4
//     (2.4 %) without text, 20.9 s a minute. The entry above's build in the same sitting: 171 kept,
//     17 (9.9 %) without text, 28.3 s a minute, median 1.2 s, worst 17.3 s; load 9.47 to 8.21.
//     --seconds 600: 565 kept, 4 (0.7 %) without text, 15.5 s a minute (the readers 5.4 + 2.6 s),
//     median 1.1 s, worst 5.9 s, 852 of 853 words; load 6.70 to 4.11. --seconds 1800: 1679 kept,
//     4 (0.2 %) without text, 13.0 s a minute (the readers 4.5 + 2.1 s), median 1.1 s, 90th
//     percentile 2.0 s, worst 5.6 s, 2584 of 2584 words; load 4.42 to 3.38.
//   after (a new page's script told from samples of its lines, its lines found without looking
//   for tables; three runs, benchmark and daemon on three cores of their own):
//     169, 163 and 168 kept, 4 (2.4 %), 2 (1.2 %) and 4 (2.4 %) without text, all behind the first
//     reading (3.5-4.5 s); 11.3, 11.9 and 13.7 s a minute (the readers 5.3 + 3.9, 4.5 + 2.7 and
//     5.5 + 3.4 s); median 1.1 s, worst 3.1-4.1 s; 250 of 251 words (bakafanu, on a build line at
//     118 s, never found); load 7.07 to 5.90, 4.08 to 2.21, 3.38 to 4.25. The entry above's build
//     beside the third run: 165 kept, 2 (1.2 %) without text, 9.8 s a minute (4.8 + 2.9 s), median
//     1.1 s, worst 4.2 s, 250 of 251 words (the same one never found).
// Once the log terminals are full every new line scrolls them, which moves the daemon's 64-sample
// hash on almost every frame: about 50 frames a minute are kept, where the 30-minute session this
// workload imitates kept 15.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "busy_screen_cpu.h"
#include "busy_screen_daemon.h"
#include "busy_screen_markers.h"
#include "busy_screen_search.h"
#include "busy_screen_workload.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_proto/client.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/private_bus.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/wait.h"
#include "x11_session.h"

namespace {

namespace fs = std::filesystem;
namespace proto = vesk_server::proto;
using namespace std::chrono_literals;
using namespace vesk_bench::busy_screen;

struct Options {
  fs::path daemon = VESK_DAEMON_BINARY;
  int seconds = 180;
  std::uint64_t seed = 1;
  int poll_ms = 250;
  int give_up_s = 90;
  std::optional<fs::path> daemon_log;
};

constexpr std::string_view kUsage =
    "usage: busy-screen-bench [--daemon PATH] [--seconds N] [--seed N] [--poll-ms N] [--give-up-s N]\n"
    "                         [--daemon-log PATH]\n"
    "  --daemon      the daemon binary to run (default: the one built beside this benchmark)\n"
    "  --seconds     how long the workload runs (default 180)\n"
    "  --seed        the workload's seed (default 1)\n"
    "  --poll-ms     how often each marker not yet found is searched for (default 250)\n"
    "  --give-up-s   how long after it appeared a marker is searched for (default 90); the run goes\n"
    "                on that long after the workload stops\n"
    "  --daemon-log  keep the daemon's output in this file\n";

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (arg == "--daemon") o.daemon = value;
    else if (arg == "--seconds") o.seconds = std::atoi(value);
    else if (arg == "--seed") o.seed = std::strtoull(value, nullptr, 10);
    else if (arg == "--poll-ms") o.poll_ms = std::atoi(value);
    else if (arg == "--give-up-s") o.give_up_s = std::atoi(value);
    else if (arg == "--daemon-log") o.daemon_log = value;
    else return std::nullopt;
  }
  if (o.seconds <= 0 || o.poll_ms <= 0 || o.give_up_s <= 0) return std::nullopt;
  return o;
}

// Ends the run; thrown so that every process the run started is stopped on the way out.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& why) { throw Failure(why); }

double seconds_of(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The value at fraction q of the sorted values (0.5: the median).
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  return fmt::format("{:.2f} {:.2f} {:.2f}", one, five, fifteen);
}

std::optional<proto::Response::Status> daemon_status(const fs::path& socket) {
  auto reply = vesk_server::request(socket, proto::Request::Status{}, 10s);
  if (!reply) return std::nullopt;
  const auto* s = reply->get_if<proto::Response::Status>();
  return s ? std::optional(*s) : std::nullopt;
}

std::int64_t skips_of(const proto::Response::Status& s, std::string_view reason) {
  for (const auto& [name, count] : s.skips) {
    if (name == reason) return count;
  }
  return 0;
}

// What the daemon wrote for each frame it filed: milliseconds queued, read, and capture to filed;
// and how many frames it shed unread.
struct Filed {
  std::vector<double> queued_ms, read_ms, filed_ms;
  std::int64_t shed = 0;
};
Filed filed_from_log(const fs::path& log) {
  Filed f;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" stored without text: ") != std::string::npos) ++f.shed;
    const auto at = line.find(" line(s) \xE2\x80\x94 queued ");
    if (at == std::string::npos) continue;
    long long queued = 0, read = 0, filed = 0;
    const std::string rest = line.substr(at + std::string_view(" line(s) \xE2\x80\x94 queued ").size());
    if (std::sscanf(rest.c_str(), "%lld ms, read %lld ms, filed %lld ms", &queued, &read, &filed) == 3) {
      f.queued_ms.push_back(static_cast<double>(queued));
      f.read_ms.push_back(static_cast<double>(read));
      f.filed_ms.push_back(static_cast<double>(filed));
    }
  }
  return f;
}

void run(const Options* options) {
  if (!fs::exists(options->daemon)) fail(fmt::format("no daemon binary at {}", options->daemon.string()));
  for (const char* tool : {"Xvfb", "openbox", "xterm", "xdotool", "dbus-daemon"}) {
    if (!vesk_daemon::testing::on_path(tool)) fail(fmt::format("{} is not installed (scripts/setup.sh installs it)", tool));
  }

  vesk_testing::TempDir dir("vesk-busy-screen");
  vesk_testing::ScopedEnv home("HOME", dir.path().string());
  vesk_testing::ScopedEnv keys("VESK_KEYCHAIN_DIR", (dir / "keychain").string());
  vesk_testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  vesk_testing::ScopedEnv no_session_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  const fs::path data = dir / "Library" / "Application Support" / "vesk";
  const fs::path socket = data / "state" / "veskd.sock";
  const fs::path log = options->daemon_log.value_or(dir / "daemon.txt");
  std::error_code ignored;
  fs::remove(log, ignored);

  {  // A first run makes the stores; setup is then marked done, as onboarding would.
    DaemonRun first(options->daemon, {"0"}, {}, log);
    if (first.wait() != 0) fail(fmt::format("the daemon's first run failed; see {}", log.string()));
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    if (!key) fail("no database key");
    auto store = vesk_store::Store::open(data / "user.db", *key, 1);
    if (!store || !store->config_set("onboarding.completed_at_ms", "1", 1)) fail("could not finish onboarding");
  }

  vesk_testing::PrivateBus system_bus;
  if (!system_bus.running()) fail("the private system bus did not start");
  vesk_daemon::testing::UnlockedSession session(system_bus.address());
  if (!session.ok()) fail("the stand-in login session did not start");
  vesk_platform::x11::TestServer display(1920, 1080);
  if (!display.name()) fail("Xvfb did not start");
  vesk_daemon::testing::Child window_manager({"openbox"}, *display.name());
  MarkerBoard board;
  Workload workload(*display.name(), dir.path(), options->seed, board);
  if (const auto missing = workload.ready()) fail(*missing);

  DaemonRun daemon(options->daemon, {},
                   {{"DISPLAY", *display.name()}, {"DBUS_SYSTEM_BUS_ADDRESS", system_bus.address()}}, log);
  // Capture waits for the user: a key press, as the first thing a user does, wakes it.
  std::optional<proto::Response::Status> before;
  for (const auto until = Clock::now() + 120s; Clock::now() < until && daemon.running();) {
    xdotool(*display.name(), {"key", "shift"});
    if ((before = daemon_status(socket)) && before->capturing) break;
    std::this_thread::sleep_for(1s);
  }
  if (!before || !before->capturing) {
    fail(fmt::format("the daemon is not capturing{}; see {}",
                     before ? fmt::format(" ({})", fmt::join(before->inhibitors, ", ")) : std::string(), log.string()));
  }

  const std::string load_at_start = load_average();
  const auto started = Clock::now();
  const CpuSample cpu_start = sample_cpu(daemon.pid());
  SearchPoller poller(socket, board, std::chrono::milliseconds(options->poll_ms),
                      std::chrono::seconds(options->give_up_s));
  workload.start();
  vesk_testing::wait_until([&] { return !daemon.running(); }, std::chrono::seconds(options->seconds));
  workload.stop();
  const CpuSample cpu_end = sample_cpu(daemon.pid());
  const double minutes = seconds_of(Clock::now() - started) / 60.0;
  const std::string load_at_end = load_average();
  if (!daemon.running()) fail(fmt::format("the daemon ended during the run; see {}", log.string()));

  // The last lines get their full time to become searchable.
  vesk_testing::wait_until([&] { return board.sought(Clock::now(), std::chrono::seconds(options->give_up_s)).empty(); },
                           std::chrono::seconds(options->give_up_s));
  poller.stop();
  // The reader finishes what it holds before the daemon is stopped.
  std::optional<proto::Response::Status> after;
  vesk_testing::wait_until(
      [&] {
        const Filed so_far = filed_from_log(log);
        after = daemon_status(socket);
        return !after || static_cast<std::int64_t>(so_far.read_ms.size()) + so_far.shed >= after->frames;
      },
      120s);
  daemon.kill();

  auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
  if (!key) fail("no database key");
  auto store = vesk_store::Store::open(data / "user.db", *key, 1);
  if (!store) fail("could not open the database after the run");
  auto states = vesk_store::testing::connection_of(*store).query<std::tuple<std::string, std::int64_t>>(
      "SELECT ocr_state, count(*) FROM frames GROUP BY ocr_state ORDER BY ocr_state");
  if (!states) fail("could not count the frames");
  std::int64_t kept = 0, without_text = 0;
  std::vector<std::string> by_state;
  for (const auto& [state, count] : *states) {
    kept += count;
    if (state != "done") without_text += count;
    by_state.push_back(fmt::format("{} {}", count, state));
  }

  const auto markers = board.snapshot();
  std::vector<double> latencies;
  std::map<std::string, std::pair<int, int>> per_source;  // found, shown
  for (const auto& m : markers) {
    ++per_source[m.source].second;
    if (!m.found) continue;
    ++per_source[m.source].first;
    latencies.push_back(seconds_of(*m.found - m.appeared));
  }
  std::vector<std::string> missed;  // what was never found, and when it appeared
  for (const auto& m : markers)
    if (!m.found) missed.push_back(fmt::format("{} ({} at {:.0f} s)", m.word, m.source, seconds_of(m.appeared - started)));
  std::vector<double> rounds;
  for (auto r : poller.rounds()) rounds.push_back(seconds_of(r) * 1000.0);
  const auto cpu = cpu_by_thread(cpu_start, cpu_end);
  const Filed filed = filed_from_log(log);

  fmt::print("busy-screen-bench: {} s of workload (seed {}) on {}\n", options->seconds, options->seed,
             options->daemon.string());
  fmt::print("  frames kept                 {}\n", kept);
  fmt::print("  kept frames without text    {} ({:.1f} %): {}; shed by the reader's backlog: {}\n", without_text,
             kept > 0 ? 100.0 * static_cast<double>(without_text) / static_cast<double>(kept) : 0.0,
             fmt::join(by_state, ", "), after ? skips_of(*after, "ocr_backpressure") : -1);
  const double cpu_total = (cpu_end.process - cpu_start.process) / minutes;
  const double cpu_searches = cpu.at("ended threads") / minutes;
  fmt::print("  daemon CPU                  {:.1f} s a minute over {:.1f} min ({:.0f} % of a core); {:.1f} s a minute "
             "without the threads that served this benchmark's searches\n",
             cpu_total, minutes, 100.0 * cpu_total / 60.0, cpu_total - cpu_searches);
  std::vector<std::string> threads;
  for (const auto& [name, seconds] : cpu) {
    if (seconds >= 0.05 * minutes) threads.push_back(fmt::format("{} {:.1f}", name, seconds / minutes));
  }
  fmt::print("    by thread (s a minute)    {} (ended threads: the socket's connections, mostly this "
             "benchmark's searches)\n",
             fmt::join(threads, ", "));
  fmt::print("  line shown -> searchable    median {:.1f} s, 90th percentile {:.1f} s, worst {:.1f} s\n",
             quantile(latencies, 0.5), quantile(latencies, 0.9), quantile(latencies, 1.0));
  std::vector<std::string> sources;
  for (const auto& [source, counts] : per_source) sources.push_back(fmt::format("{} {}/{}", source, counts.first, counts.second));
  fmt::print("    marker words found        {} of {} ({}); {} never found within {} s\n", latencies.size(),
             markers.size(), fmt::join(sources, ", "), markers.size() - latencies.size(), options->give_up_s);
  if (!missed.empty()) fmt::print("    never found               {}\n", fmt::join(missed, ", "));
  fmt::print("    search polling            every {} ms per word, or a twentieth of its age; a round took {:.0f} ms at the median, "
             "{:.0f} ms at worst; {} searches, {} failed\n",
             options->poll_ms, quantile(rounds, 0.5), quantile(rounds, 1.0), poller.searches(), poller.failures());
  fmt::print("  frames filed (daemon log)   {}: read {:.1f} s at the median ({:.1f} s worst), queued {:.1f} s, "
             "filed {:.1f} s after capture at the median\n",
             filed.read_ms.size(), quantile(filed.read_ms, 0.5) / 1000.0, quantile(filed.read_ms, 1.0) / 1000.0,
             quantile(filed.queued_ms, 0.5) / 1000.0, quantile(filed.filed_ms, 0.5) / 1000.0);
  if (workload.failed_commands() > 0) fmt::print("  workload                    {} xdotool commands failed\n", workload.failed_commands());
  if (after) {
    std::vector<std::string> skips;
    for (const auto& [reason, count] : after->skips) skips.push_back(fmt::format("{} {}", reason, count));
    fmt::print("  frames skipped (status)     {}\n", fmt::join(skips, ", "));
  }
  fmt::print("  load average                {} at the start, {} at the end of the workload ({} cores)\n",
             load_at_start, load_at_end, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  // A terminal that ends closes its pipe: the write fails instead of ending the run.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    run(&*options);
  } catch (const Failure& failure) {
    fmt::print(stderr, "busy-screen-bench: {}\n", failure.what());
    return 1;
  }
  return 0;
}
