// The shortcut, the status item and its menu on a private X server with a window manager and a
// tray host. Screenshots of the item and menu in the light and dark palettes are saved to
// $VESK_SHOTS_DIR when it is set.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "desktop_support.h"
#include "qt_support.h"
#include "vesk_app/app_delegate.h"
#include "vesk_app/bundled_service.h"
#include "vesk_app/hotkey.h"
#include "vesk_app/user_defaults.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::dark_palette;
using vesk_app_test::Child;
using vesk_app_test::have;
using vesk_app_test::pump_until;
using vesk_app_test::run;

class DesktopX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!vesk_platform::x11::TestServer::available() || !have("openbox") || !have("xdotool") || !have("trayer")) return;
    server_ = new vesk_platform::x11::TestServer(1024, 600);
    if (!server_->name()) return;
    ::setenv("DISPLAY", server_->name()->c_str(), 1);
    if (vesk_app_test::qt_app("xcb") == nullptr) return;
    wm_ = new vesk_app_test::WindowManager();
    tray_ = new Child({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                       "--transparent", "false", "--tint", "0xdddddd", "--SetDockType", "true"});
    ready_ = pump_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
  }
  static void TearDownTestSuite() {
    delete tray_;
    delete wm_;
    vesk_app_test::end_qt_app();
    delete server_;
    tray_ = nullptr;
    wm_ = nullptr;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and trayer, and a process of its own";
  }

  static inline vesk_platform::x11::TestServer* server_ = nullptr;
  static inline vesk_app_test::WindowManager* wm_ = nullptr;
  static inline Child* tray_ = nullptr;
  static inline bool ready_ = false;
  vesk_testing::TempHome home_;
  vesk_testing::ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(DesktopX11Test, AltSpaceRunsTheAction) {
  int pressed = 0;
  Hotkey hotkey;
  ASSERT_TRUE(hotkey.register_action([&] { ++pressed; }));
  ASSERT_EQ(run({"xdotool", "key", "alt+space"}), 0);
  EXPECT_TRUE(pump_until([&] { return pressed == 1; }));
  // Space alone is not the shortcut.
  ASSERT_EQ(run({"xdotool", "key", "space", "alt+space"}), 0);
  EXPECT_TRUE(pump_until([&] { return pressed == 2; }));
}

TEST_F(DesktopX11Test, ShortcutHeldByAnotherClientIsRefused) {
  xcb_connection_t* other = xcb_connect(server_->name()->c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_setup_t* setup = xcb_get_setup(other);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  // Every keycode that carries Space, with Alt alone.
  auto* map = xcb_get_keyboard_mapping_reply(
      other, xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
  ASSERT_NE(map, nullptr);
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  for (int k = 0; k <= setup->max_keycode - setup->min_keycode; ++k)
    for (int i = 0; i < map->keysyms_per_keycode; ++i)
      if (syms[k * map->keysyms_per_keycode + i] == 0x20)
        xcb_grab_key(other, 1, root, XCB_MOD_MASK_1, static_cast<xcb_keycode_t>(setup->min_keycode + k),
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  std::free(map);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // the grab has landed

  Hotkey hotkey;
  EXPECT_FALSE(hotkey.register_action([] {}));
  xcb_disconnect(other);
  // Once the other client has gone, the shortcut can be had.
  Hotkey later;
  EXPECT_TRUE(pump_until([&] { return later.register_action([] {}); }));
}


void shoot(const std::string& name) {
  const char* dir = std::getenv("VESK_SHOTS_DIR");
  if (dir == nullptr) return;
  QApplication::processEvents();
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

TEST_F(DesktopX11Test, TrayItemAndItsMenu) {
  proto::Response::Status status;
  status.pixel_bytes = 851864780;
  status.db_bytes = 52428800;
  status.injection_enabled = true;
  status.injections_today = 4;
  status.onboarded = true;
  status.tiers = {{"answers", true, true}, {"embeddings", false, true}, {"relations", true, false}, {"profile", false, true}};
  proto::Response::Proposals proposals;
  proposals.proposals.resize(3);
  vesk_testing::FakeDaemon daemon([&](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Status>()) return status;
    if (r.is<proto::Request::Proposals>()) return proposals;
    return proto::Response::Ok{};
  });
  daemon.set_watch_greeting(proto::Response(proto::Response::Capture{true, 2, "subscribed", true}));

  AppDelegate app({}, {}, [](const QString&, const QStringList&) { return true; });
  app.launch({.register_service = false, .grab_hotkey = false});
  ASSERT_TRUE(pump_until([&] { return app.item()->geometry().width() > 0 && app.pending_proposals() == 3; }));
  EXPECT_EQ(app.tooltip(), "Vesk is recording 2 displays \u00B7 3 waiting on you");

  for (const bool dark : {false, true}) {
    if (dark) QApplication::setPalette(dark_palette());
    // The menu opens under the item, as the tray host opens it, and asks the daemon afresh.
    const QRect at = app.item()->geometry();
    app.menu()->popup(at.bottomLeft());
    ASSERT_TRUE(pump_until([&] { return app.menu()->isVisible(); }));
    ASSERT_TRUE(pump_until([&] { return app.action("injection")->text().startsWith("Turn injection off"); }));
    EXPECT_EQ(app.action("state")->text(), "Recording 2 displays");
    EXPECT_EQ(app.action("disk")->text(), "Pixels      812.4 / 5120 MB");
    EXPECT_EQ(app.action("tier:relations")->text(), "Screen text   on, no client \u2014 restart Vesk");
    shoot(dark ? "vesk-app-menu-dark" : "vesk-app-menu-light");
    app.menu()->hide();
    ASSERT_TRUE(pump_until([&] { return !app.menu()->isVisible(); }));
    if (dark) {
      // Choosing an item from the menu works: Presentation Mode goes on.
      app.action("presentation")->trigger();
      EXPECT_EQ(app.action("presentation")->text(), "Presentation Mode  \u00B7  on");
      app.action("presentation")->trigger();
    }
  }
  QApplication::setPalette(QPalette());
}

// Orange pixels of the recording dot in the top-right corner, where the tray host sits.
int dot_pixels() {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  int n = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = shot.width() - 60; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 130 && c.green() < 175 && c.blue() < 90) ++n;
    }
  return n;
}

// The program itself: it starts with its tray item alone and follows the capture state live.
TEST_F(DesktopX11Test, ProgramShowsOnlyItsTrayItemAndFollowsTheState) {
  // Registration must not reach the real user manager: systemctl here answers success silently.
  vesk_testing::TempDir tools;
  {
    std::FILE* f = std::fopen((tools.path() / "systemctl").c_str(), "w");
    std::fputs("#!/bin/sh\nexit 0\n", f);
    std::fclose(f);
    std::filesystem::permissions(tools.path() / "systemctl", std::filesystem::perms::owner_all);
  }
  vesk_testing::ScopedEnv path("PATH", tools.path().string() + ":" + std::getenv("PATH"));
  vesk_testing::FakeDaemon daemon([](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Proposals>()) return proto::Response::Proposals{};
    return proto::Response::Ok{};
  });
  daemon.set_watch_greeting(proto::Response(proto::Response::Capture{true, 1, "subscribed", true}));
  // A returning user: registration has run before, so no onboarding is offered at launch.
  ASSERT_TRUE(UserDefaults::set(kRegisteredVersionKey, QStringLiteral("1")));
  const int before = dot_pixels();
  Child program({VESK_APP_BINARY});
  ASSERT_TRUE(program.started());
  auto asked = [&](const std::string& line) {
    auto seen = daemon.requests();
    return std::find(seen.begin(), seen.end(), line) != seen.end();
  };
  // The first state has arrived when the proposals are counted.
  ASSERT_TRUE(vesk_testing::wait_until([&] { return asked(R"({"op":"proposals","limit":200})"); }));
  ASSERT_TRUE(vesk_testing::wait_until([&] { return dot_pixels() > before; }));
  shoot("vesk-app-tray-recording");
  // No window but the tray item is mapped.
  EXPECT_EQ(run({"sh", "-c", "xdotool search --onlyvisible --pid " + std::to_string(program.pid()) +
                                 " >/dev/null; test $(xdotool search --onlyvisible --pid " + std::to_string(program.pid()) +
                                 " | wc -l) -le 1"}),
            0);
  // The daemon stops capturing: the dot goes without the menu being opened.
  ASSERT_TRUE(vesk_testing::wait_until([&] { return daemon.publish(proto::Response::Capture{false, 1, "paused", true}) == 1; }));
  ASSERT_TRUE(vesk_testing::wait_until([&] { return dot_pixels() <= before; }));
  shoot("vesk-app-tray-not-recording");
  // A right click on the item, where the tray host shows it, opens the menu: a second window.
  const std::string visible = "test $(xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " | wc -l) -eq 2";
  ASSERT_EQ(run({"xdotool", "mousemove", "1012", "12", "sleep", "0.2", "click", "3"}), 0);
  EXPECT_TRUE(vesk_testing::wait_until([&] { return run({"sh", "-c", visible}) == 0; }));
  shoot("vesk-app-program-menu");
  (void)run({"xdotool", "key", "Escape"});
}

}  // namespace
}  // namespace vesk_app
