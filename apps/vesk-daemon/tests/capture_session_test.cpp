// The real daemon capturing a private X session as a new user's desktop offers it: no login manager
// answers the lock query, the application's own windows are on screen, and a terminal publishes no
// accessibility tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "daemon_process.h"
#include "stored_images.h"
#include "vesk_capture/windows_list.h"
#include "vesk_platform/accessibility.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_platform/x11_window_list.h"
#include "vesk_proto/client.h"
#include "vesk_proto/socket_path.h"
#include "vesk_store/key.h"
#include "vesk_store/store.h"
#include "vesk_store/testing.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/private_bus.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"
#include "vesk_testing/wait.h"
#include "x11_session.h"

namespace vesk_daemon::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vesk_server::proto::Request;
using vesk_server::proto::Response;

constexpr const char* kLockDetectionUnavailable =
    "[veskd] warn: lock detection unavailable: no login manager answers the lock query, so the screen counts as "
    "unlocked";

class CaptureSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vesk_platform::x11::TestServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    // A first run makes the stores; setup is then marked done, as onboarding would.
    DaemonProcess first(logs_ / "first.txt", DaemonProcess::args({"0"}));
    ASSERT_EQ(first.wait_exit(), 0) << first.stderr_text();
    auto store = open_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->config_set("onboarding.completed_at_ms", "1", 1));
  }

  std::optional<vesk_store::Store> open_store() {
    auto key = vesk_store::key::SqlKey::fetch_or_create("vesk.store.user");
    if (!key) return std::nullopt;
    auto store = vesk_store::Store::open(home_.data_dir() / "user.db", *key, 1);
    if (!store) return std::nullopt;
    return std::move(*store);
  }

  // The daemon on `display` where the system bus, and so any login manager, is missing.
  DaemonProcess::Options capturing(const std::string& display) const {
    return DaemonProcess::args({"600"})
        .with_env("DISPLAY", display)
        .with_env("VESK_FORCE_ACTIVE", "1")
        .with_env("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (logs_ / "no-system-bus").string());
  }

  // The daemon's status once it answers with `ready`; none when it never does.
  static std::optional<Response::Status> status_when(DaemonProcess& daemon,
                                                     const std::function<bool(const Response::Status&)>& ready) {
    const auto socket = vesk_server::default_socket_path();
    if (!socket) return std::nullopt;
    std::optional<Response::Status> seen;
    vesk_testing::wait_until(
        [&] {
          if (!daemon.running()) return true;
          auto reply = vesk_server::request(*socket, Request::Status{}, 5s);
          const auto* status = reply ? reply->get_if<Response::Status>() : nullptr;
          if (status == nullptr || !ready(*status)) return false;
          seen = *status;
          return true;
        },
        3min);
    return seen;
  }

  vesk_testing::TempHome home_;
  vesk_testing::TempDir logs_{"vesk-capture-session"};
};

TEST_F(CaptureSession, WithoutALoginManagerCaptureRunsAndTheLogSaysSoOnce) {
  vesk_platform::x11::TestServer display(640, 400);
  ASSERT_TRUE(display.name());
  const vesk_platform::x11::TestWindowOptions editor{.area = {0, 0, 640, 400},
                                                     .color = 0xF0F0F0,
                                                     .title = std::string("notes.txt"),
                                                     .class_instance = std::string("gedit"),
                                                     .class_name = std::string("Gedit")};
  ASSERT_NE(display.create_window(editor), 0u);
  DaemonProcess daemon(logs_ / "daemon.txt", capturing(*display.name()));

  const auto first = status_when(daemon, [](const Response::Status& s) { return s.capturing && s.frames >= 1; });
  ASSERT_TRUE(first) << daemon.stderr_text();
  EXPECT_TRUE(first->inhibitors.empty()) << ::testing::PrintToString(first->inhibitors);
  // A screen that changes throughout is kept again: the loop has polled the lock state many times.
  auto second = editor;
  second.area = {0, 0, 320, 400};
  second.color = 0x101010;
  ASSERT_NE(display.create_window(second), 0u);
  const auto later = status_when(daemon, [&](const Response::Status& s) { return s.frames > first->frames; });
  ASSERT_TRUE(later) << daemon.stderr_text();
  EXPECT_TRUE(later->capturing);
  EXPECT_TRUE(later->inhibitors.empty()) << ::testing::PrintToString(later->inhibitors);
  daemon.kill();

  const auto lines = daemon.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kLockDetectionUnavailable), 1) << daemon.stderr_text();
}

TEST_F(CaptureSession, TheApplicationsOwnWindowsAreNeverKept) {
  if (!on_path("openbox") || !on_path("xdotool")) GTEST_SKIP() << "openbox or xdotool is not installed";
  // The daemon installed from the command line is in charge: the application registers no service.
  fs::create_directories(home_.path() / ".config/systemd/user");
  std::ofstream(home_.path() / ".config/systemd/user/com.vesk.veskd.service") << "[Service]\n";

  vesk_platform::x11::TestServer display(1024, 700);
  ASSERT_TRUE(display.name());
  Child window_manager({"openbox", "--sm-disable"}, *display.name());
  // Another application's window fills the screen behind ours.
  ASSERT_NE(display.create_window({.area = {0, 0, 1024, 700},
                                   .color = 0x2060C0,
                                   .title = std::string("notes.txt"),
                                   .class_instance = std::string("gedit"),
                                   .class_name = std::string("Gedit")}),
            0u);
  Child app({VESK_APP_BINARY}, *display.name(), {"VESK_ONBOARDING_PREVIEW=1", "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(vesk_testing::wait_until(
      [&] { return visible_window(*display.name(), "--name 'Set up Vesk'").has_value() || app.exit_status(); }, 60s));
  ASSERT_FALSE(app.exit_status()) << "the application ended";

  // The real window list names the application's window by the application's own identifier.
  auto source = vesk_platform::x11::x11_window_source(*display.name());
  const auto snapshot = vesk_capture::windowlist::snapshot(*source);
  const auto own = std::find_if(snapshot.windows.begin(), snapshot.windows.end(), [](const auto& w) {
    return w.title && w.title->starts_with("Set up Vesk");
  });
  ASSERT_NE(own, snapshot.windows.end());
  EXPECT_EQ(own->bundle_id, "com.vesk.app");
  const auto bounds = own->bounds;

  DaemonProcess daemon(logs_ / "daemon.txt", capturing(*display.name()));
  const auto kept = status_when(daemon, [](const Response::Status& s) { return s.capturing && s.frames >= 1; });
  ASSERT_TRUE(kept) << daemon.stderr_text();
  daemon.kill();

  auto store = open_store();
  ASSERT_TRUE(store);
  auto& conn = vesk_store::testing::connection_of(*store);
  const auto named = conn.query<std::string>(
      "SELECT coalesce(app_bundle_id, '') || ' | ' || coalesce(app_name, '') || ' | ' || coalesce(window_title, '') "
      "FROM frames");
  ASSERT_TRUE(named);
  ASSERT_FALSE(named->empty());
  for (const auto& frame : *named) {
    EXPECT_EQ(frame.find("vesk"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("Vesk"), std::string::npos) << frame;
  }
  const auto paths = conn.query<std::string>("SELECT rel_path FROM frames WHERE rel_path IS NOT NULL");
  ASSERT_TRUE(paths);
  ASSERT_FALSE(paths->empty());
  for (const auto& rel : *paths) {
    const fs::path file = store->frames_dir() / rel;
    auto image = decode_frame_image(file);
    ASSERT_TRUE(image) << file;
    ASSERT_EQ(image->width, 1024);
    // Away from the edges, where lossy coding blends the window into its surroundings.
    for (int y = static_cast<int>(bounds.y) + 20; y < static_cast<int>(bounds.y + bounds.height) - 20; y += 20) {
      for (int x = static_cast<int>(bounds.x) + 20; x < static_cast<int>(bounds.x + bounds.width) - 20; x += 20) {
        const auto [r, g, b] = image->at(x, y);
        ASSERT_LT(r + g + b, 60) << file << " at " << x << "," << y;
      }
    }
  }
}

// An application that publishes no accessibility tree (xterm) is one unmatched window, while an
// accessibility bus that is off is explained with what switches it on.
TEST_F(CaptureSession, AnApplicationWithoutATreeIsToldFromTheBusBeingOff) {
  const char* launcher = "/usr/libexec/at-spi-bus-launcher";
  if (::access(launcher, X_OK) != 0 || !on_path("dbus-daemon")) {
    GTEST_SKIP() << "at-spi2-core or dbus-daemon is not installed";
  }
  const std::string unmatched =
      "[veskd] a window on screen has no match in the accessibility API, so its document cannot be read. Ordinary "
      "\u2014 measured, an app can report one on-screen window and three to AX. Frames like this record no "
      "document, and are skipped only while a url_host rule exists.";
  const std::string bus_off =
      "[veskd] accessibility unavailable (NotPermitted) \u2014 url_host rules cannot be enforced and no document is "
      "recorded. Switch the session's accessibility bus on: install at-spi2-core, run gsettings set "
      "org.gnome.desktop.interface toolkit-accessibility true (or use your desktop's assistive technologies "
      "switch), then log in again.";
  struct Case {
    const char* what;
    bool bus_on;
    std::string told;
    std::string never_told;  // the start of a line that must not be written
  };
  const Case cases[] = {
      {"the accessibility bus on, the window's application without a tree", true, unmatched,
       "[veskd] accessibility unavailable"},
      {"no accessibility bus", false, bus_off, "[veskd] a window on screen has no match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vesk_testing::PrivateBus session_bus;
    ASSERT_TRUE(session_bus.running());
    const vesk_testing::TempDir runtime("vesk-a11y-runtime");
    vesk_testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", session_bus.address());
    std::optional<Child> a11y;
    if (c.bus_on) {
      a11y.emplace(std::vector<std::string>{launcher, "--launch-immediately", "--a11y=1"}, "",
                   std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.path().string()});
      ASSERT_TRUE(vesk_testing::wait_until([] {
        return vesk_platform::accessibility::atspi_accessibility().is_process_trusted().value_or(false);
      })) << "the accessibility bus did not come up";
    }

    vesk_platform::x11::TestServer display(800, 500);
    ASSERT_TRUE(display.name());
    // A terminal as xterm shows itself: its process is running and publishes no tree.
    ASSERT_NE(display.create_window({.area = {0, 0, 800, 500},
                                     .color = 0xF0F0F0,
                                     .legacy_title = std::string("parser.rs"),
                                     .pid = static_cast<std::uint32_t>(::getpid()),
                                     .class_instance = std::string("xterm"),
                                     .class_name = std::string("XTerm")}),
              0u);
    auto options = capturing(*display.name());
    if (c.bus_on) {
      options.with_env("DBUS_SESSION_BUS_ADDRESS", session_bus.address())
          .with_env("XDG_RUNTIME_DIR", runtime.path().string());
    }
    DaemonProcess daemon(logs_ / "daemon.txt", options);
    ASSERT_TRUE(vesk_testing::wait_until([&] { return !daemon.running() || daemon.has_line(c.told); }, 3min))
        << daemon.stderr_text();
    daemon.kill();
    for (const auto& line : daemon.lines()) EXPECT_FALSE(line.starts_with(c.never_told)) << line;
  }
}

}  // namespace
}  // namespace vesk_daemon::testing
