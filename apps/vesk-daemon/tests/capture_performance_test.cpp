// By hand only (--gtest_also_run_disabled_tests): the daemon's CPU and resident memory on a private
// X server while a dense text window changes once a second and while the screen is still, and the
// time from a change on screen to its text being searchable. Prints the figures.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "daemon_process.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_store/key.h"
#include "vesk_store/knowledge/search.h"
#include "vesk_store/store.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"
#include "x11_session.h"

namespace vesk_daemon::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// User plus system CPU seconds of the process so far.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Twenty-four lines of prose with a token that names the moment.
std::string dense_text(int moment) {
  std::string text;
  for (int line = 0; line < 24; ++line) {
    text += "line " + std::to_string(line) + " of the quarterly planning notes for the launch review ";
    if (line == 0) text += "marker" + std::to_string(100000 + moment);
    text += "\n";
  }
  return text;
}

TEST(CapturePerformance, DISABLED_DenseTextWindowStillAndChangingOnceASecond) {
  if (!vesk_platform::x11::TestServer::available() || !on_path("xmessage") || !on_path("xdotool")) GTEST_SKIP();
  vesk_testing::TempHome home;
  vesk_testing::TempDir logs("vesk-capture-perf");
  vesk_testing::PrivateBus system_bus;
  ASSERT_TRUE(system_bus.running());
  UnlockedSession session(system_bus.address());
  ASSERT_TRUE(session.ok());
  {
    DaemonProcess first(logs / "first.txt", DaemonProcess::args({"0"}));
    ASSERT_EQ(first.wait_exit(), 0);
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    auto store = vesk_store::Store::open(home.data_dir() / "user.db", *key, 1);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->config_set("onboarding.completed_at_ms", "1", 1));
  }
  vesk_platform::x11::TestServer display(1920, 1080);
  ASSERT_TRUE(display.name());
  auto show = [&](int moment) {
    auto child = std::make_unique<Child>(
        // Each change also moves the window, so the change detector sees more than one word change.
        std::vector<std::string>{"xmessage", "-geometry", moment % 2 == 0 ? "+0+0" : "+400+200", "-fn", "-*-*-bold-r-normal--28-*-*-*-*-*-iso8859-1",
                                 dense_text(moment)},
        *display.name());
    std::uint32_t window = 0;
    vesk_testing::wait_until([&] {
      window = visible_window(*display.name(), "--class Xmessage").value_or(0);
      return window != 0;
    });
    display.set_client_list_stacking({window});
    display.sync();
    return child;
  };
  auto current = show(0);

  DaemonProcess daemon(logs / "daemon.txt", DaemonProcess::args({"3600"})
                                                .with_env("DISPLAY", *display.name())
                                                .with_env("VESK_FORCE_ACTIVE", "1")
                                                .with_env("DBUS_SYSTEM_BUS_ADDRESS", system_bus.address()));
  auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
  auto searchable = [&](int moment) {
    auto reader = vesk_store::StoreReader::open_readonly(home.data_dir() / "user.db", *key);
    if (!reader) return false;
    auto hits = reader->search_snippets_in_window("marker" + std::to_string(100000 + moment), 1, 0,
                                                  std::numeric_limits<std::int64_t>::max());
    return hits && !hits->empty();
  };
  ASSERT_TRUE(vesk_testing::wait_until([&] { return searchable(0); }, 90s)) << daemon.stderr_text();

  const double still_from = cpu_seconds(daemon.pid());
  std::this_thread::sleep_for(60s);
  const double still_cpu = cpu_seconds(daemon.pid()) - still_from;
  const long still_rss = resident_kib(daemon.pid());

  const double changing_from = cpu_seconds(daemon.pid());
  std::vector<double> latencies_ms;
  const auto began = Clock::now();
  for (int moment = 1; Clock::now() - began < 60s; ++moment) {
    const auto shown_at = Clock::now();
    current = show(moment);
    // Every fifth change is followed to the index; the others only change the screen.
    if (moment % 5 == 0 && vesk_testing::wait_until([&] { return searchable(moment); }, 30s)) {
      latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - shown_at).count());
    }
    std::this_thread::sleep_until(shown_at + 1s);
  }
  const double changing_cpu = cpu_seconds(daemon.pid()) - changing_from;
  const long changing_rss = resident_kib(daemon.pid());
  daemon.kill();

  std::string latencies;
  for (double ms : latencies_ms) latencies += std::to_string(static_cast<long>(ms)) + " ";
  std::printf("still:    CPU %.2f s per minute, resident %ld KiB\n", still_cpu, still_rss);
  std::printf("changing: CPU %.2f s per minute, resident %ld KiB\n", changing_cpu, changing_rss);
  std::printf("change to searchable (ms): %s\n", latencies.c_str());
}

}  // namespace
}  // namespace vesk_daemon::testing
