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
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop_support.h"
#include "qt_support.h"
#include "vesk_app/app_delegate.h"
#include "vesk_app/ask/ask_wiring.h"
#include "vesk_app/status_image.h"
#include "vesk_app/bundled_service.h"
#include "vesk_app/doctor.h"
#include "vesk_app/hotkey.h"
#include "vesk_app/onboarding_window.h"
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
    ready_ = wm_->manages_windows(*server_) && pump_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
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

// Another client of the display, holding Alt+Space as a window manager's own binding does.
xcb_connection_t* hold_alt_space(const std::string& display) {
  xcb_connection_t* other = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(other) != 0) return other;
  const xcb_setup_t* setup = xcb_get_setup(other);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  // Every keycode that carries Space, with Alt alone.
  auto* map = xcb_get_keyboard_mapping_reply(
      other, xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
  if (map == nullptr) return other;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  for (int k = 0; k <= setup->max_keycode - setup->min_keycode; ++k)
    for (int i = 0; i < map->keysyms_per_keycode; ++i)
      if (syms[k * map->keysyms_per_keycode + i] == 0x20)
        xcb_grab_key(other, 1, root, XCB_MOD_MASK_1, static_cast<xcb_keycode_t>(setup->min_keycode + k),
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  std::free(map);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // the grab has landed
  return other;
}

TEST_F(DesktopX11Test, ShortcutHeldByAnotherClientIsRefused) {
  xcb_connection_t* other = hold_alt_space(*server_->name());
  ASSERT_EQ(xcb_connection_has_error(other), 0);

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

  // Light and dark, then with the theme's font one and two points larger.
  const QFont usual = QApplication::font();
  for (const auto& [dark, larger] : {std::pair(false, 0), std::pair(true, 0), std::pair(false, 1), std::pair(true, 2)}) {
    QApplication::setPalette(dark ? dark_palette() : QPalette());
    QFont font = usual;
    font.setPointSizeF(usual.pointSizeF() + larger);
    QApplication::setFont(font);
    // The menu opens under the item, as the tray host opens it, and asks the daemon afresh.
    const QRect at = app.item()->geometry();
    app.menu()->popup(at.bottomLeft());
    ASSERT_TRUE(pump_until([&] { return app.menu()->isVisible(); }));
    ASSERT_TRUE(pump_until([&] { return app.action("injection")->text().startsWith("Turn injection off"); }));
    EXPECT_EQ(app.action("state")->text(), "Recording 2 displays");
    EXPECT_EQ(app.action("disk")->text(), "Pixels      812.4 / 5120 MB");
    EXPECT_EQ(app.action("tier:relations")->text(), "Screen text   on, no client \u2014 restart Vesk");
    // The reply widened the open menu; it still lies on the screen, shortcuts and all.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(pump_until([&] { return screen.contains(app.menu()->geometry()); }, std::chrono::seconds(10)))
        << app.menu()->geometry().right() << " > " << screen.right();
    EXPECT_GE(app.menu()->width(), app.menu()->sizeHint().width());
    shoot(std::string(dark ? "vesk-app-menu-dark" : "vesk-app-menu-light") + "-plus" + std::to_string(larger));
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
  QApplication::setFont(usual);
}

// The height of the orange ink (the badge's colour) in a picture, 0 when there is none.
int orange_height(const QImage& image) {
  int top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && c.red() > 190 && c.green() > 110 && c.green() < 190 && c.blue() < 110) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  return bottom < 0 ? 0 : bottom - top + 1;
}

// The waiting count is drawn for the slot the tray gives the item, not shrunk into it: its digits
// stand at least 40 % of the slot's height, in the light and dark palettes.
TEST_F(DesktopX11Test, BadgeIsDrawnForTheTraySlot) {
  proto::Response::Proposals proposals;
  proposals.proposals.resize(12);
  vesk_testing::FakeDaemon daemon([&](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Proposals>()) return proposals;
    return proto::Response::Ok{};
  });
  // Not recording: the glyph is grey, so the only orange is the badge's.
  daemon.set_watch_greeting(proto::Response(proto::Response::Capture{false, 1, "paused", true}));
  AppDelegate app({}, {}, [](const QString&, const QStringList&) { return true; });
  app.launch({.register_service = false, .grab_hotkey = false});
  ASSERT_TRUE(pump_until([&] { return app.item()->geometry().height() > 0 && app.pending_proposals() == 12; }));
  for (const bool dark : {false, true}) {
    QApplication::setPalette(dark ? dark_palette() : QPalette());
    // The tray host may still be settling the slot's size: it is read afresh each time.
    QRect slot;
    int seen = 0;
    EXPECT_TRUE(pump_until([&] {
      slot = app.item()->geometry();
      seen = orange_height(QGuiApplication::primaryScreen()->grabWindow(0, slot.x(), slot.y(), slot.width(), slot.height()).toImage());
      return slot.height() >= 16 && seen >= (slot.height() * 2 + 4) / 5;
    }, std::chrono::seconds(20))) << "badge " << seen << " px high in a " << slot.height() << " px slot at " << slot.x();
    // The same drawing at the sizes other trays give.
    for (const int side : {16, 22, 24, 32, 48}) {
      const QImage picture = status_image(glyph_look(app.last_state(), 12), 12, dark, QSize(side, side));
      EXPECT_GE(orange_height(picture), (side * 2 + 4) / 5) << side;
    }
    shoot(dark ? "vesk-app-tray-badge-dark" : "vesk-app-tray-badge-light");
    if (const char* dir = std::getenv("VESK_SHOTS_DIR"))  // the slot eight times larger, to look at
      QGuiApplication::primaryScreen()->grabWindow(0, slot.x() - 4, slot.y(), slot.width() + 8, slot.height())
          .scaled((slot.width() + 8) * 8, slot.height() * 8)
          .save(QString::fromStdString(std::string(dir) + (dark ? "/vesk-app-tray-badge-dark-x8.png" : "/vesk-app-tray-badge-light-x8.png")));
  }
  QApplication::setPalette(QPalette());
}

// A window as it is drawn on the display, once the window manager has put it there.
void shoot_window(const std::string& name, QWidget* window) {
  const char* dir = std::getenv("VESK_SHOTS_DIR");
  if (dir == nullptr) return;
  ASSERT_TRUE(pump_until([&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); }));
  window->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Alt+Space held by another client (stock openbox binds it): the menu's Ask row and the first-run
// screen say so in Linux key names, and the program says it on standard error.
TEST_F(DesktopX11Test, TakenShortcutIsSaidWhereTheUserLooks) {
  xcb_connection_t* other = hold_alt_space(*server_->name());
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  vesk_testing::FakeDaemon daemon([](const proto::Request&) -> proto::Response { return proto::Response::Ok{}; });
  {
    AppDelegate app({}, {}, [](const QString&, const QStringList&) { return true; });
    std::unique_ptr<ask::AskWindow> ask;
    ask::wire_ask_panel(app, ask);
    app.launch({.register_service = false, .grab_hotkey = true});
    ASSERT_TRUE(pump_until([&] { return app.item()->geometry().width() > 0; }));
    EXPECT_TRUE(app.hotkey_taken());
    EXPECT_EQ(app.action("ask")->text(), "Ask something  \u00B7  Alt+Space is taken by another app");
    EXPECT_TRUE(app.action("ask")->shortcut().isEmpty());  // no shortcut is offered that does nothing
    ASSERT_NE(ask, nullptr);
    ask->show_first_run();
    QStringList texts;
    for (auto* label : ask->panel()->findChildren<QLabel*>()) texts << label->text();
    const QString all = texts.join(" | ");
    EXPECT_TRUE(all.contains("Alt+Space is taken by another app, so choose Ask something in the Vesk menu to return "
                             "here.")) << all.toStdString();
    EXPECT_FALSE(all.contains(QChar(0x2325))) << all.toStdString();
    app.menu()->popup(app.item()->geometry().bottomLeft());
    ASSERT_TRUE(pump_until([&] { return app.menu()->isVisible(); }));
    shoot("vesk-app-shortcut-taken");
    app.menu()->hide();
    ask->close();
  }
  // The program's line on standard error.
  vesk_testing::TempDir out;
  const std::string err = (out.path() / "stderr").string();
  {
    Child program({"sh", "-c", "exec \"$0\" 2>\"$1\"", VESK_APP_BINARY, err});
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(vesk_testing::wait_until([&] {
      std::ifstream in(err);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      return text.find("[vesk-app] could not register Alt+Space; another app owns it. Use the menu.\n") != std::string::npos;
    }));
  }
  xcb_disconnect(other);
}

// Onboarding's readiness page and the first run on the real display, in the light and dark palettes
// and with the theme's font one and two points larger: nothing is squeezed or cut off.
TEST_F(DesktopX11Test, OnboardingAndFirstRunFitWithLargerFonts) {
  vesk_testing::FakeDaemon daemon([](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Status>()) return proto::Response::error("down");  // every row at its longest
    if (r.is<proto::Request::Connections>()) {
      proto::Response::Connections c;
      c.clis = {{"Claude Code", true, true, ""}, {"Codex", true, false, "vesk-daemon install --apply --agent codex"}};
      return c;
    }
    return proto::Response::Ok{};
  });
  const QFont usual = QApplication::font();
  for (const int larger : {0, 1, 2})
    for (const bool dark : {false, true}) {
      QFont font = usual;
      font.setPointSizeF(usual.pointSizeF() + larger);
      QApplication::setFont(font);
      QApplication::setPalette(vesk_app_test::window_palette(dark));
      const std::string tag = std::string(dark ? "dark" : "light") + "-plus" + std::to_string(larger);
      DaemonClient client;
      OnboardingWindow onboarding(client, [](const QString&, const QStringList&) { return true; });
      onboarding.show(true);
      for (const int step : {0, 5}) {
        ASSERT_TRUE(pump_until([&] {
          return onboarding.step() == step && onboarding.continue_button()->isEnabled() &&
                 onboarding.continue_button()->text() == "Continue";
        })) << tag << " step " << step;
        onboarding.continue_button()->click();
      }
      ASSERT_TRUE(pump_until([&] {
        return onboarding.step() == 6 && onboarding.continue_button()->text() == "Start Vesk" &&
               onboarding.page()->isVisible();
      }));
      // Wrapped labels take their height a pass of the event loop after their width.
      pump_until([&] { return vesk_app_test::layout_faults(onboarding.panel()).empty(); }, std::chrono::seconds(5));
      EXPECT_EQ(vesk_app_test::layout_faults(onboarding.panel()), std::vector<std::string>{}) << tag;
      shoot_window("vesk-app-onboarding-readiness-" + tag, onboarding.panel());
      onboarding.panel()->close();

      ask::AskWindow ask(client);
      ask.shortcut_taken = [] { return true; };
      ask.show_first_run();
      ASSERT_TRUE(pump_until([&] {
        for (auto* label : ask.panel()->findChildren<QLabel*>())
          if (label->text().startsWith("Vesk is not reachable yet")) return true;
        return false;
      }));
      // The window manager answers the panel's first size after the larger one: wait for the larger.
      ASSERT_TRUE(pump_until([&] { return ask.panel()->windowHandle()->isExposed() && ask.panel()->height() > 300; }));
      shoot_window("vesk-app-first-run-" + tag, ask.panel());
      ask.close();
    }
  QApplication::setFont(usual);
  QApplication::setPalette(QPalette());
}

// "Run diagnostics" in the desktop's own terminal: the daemon's report is still on screen after the
// doctor has finished, until the user presses Return.
TEST_F(DesktopX11Test, DiagnosticsStayOnScreenUntilClosed) {
  if (!have("x-terminal-emulator")) GTEST_SKIP() << "needs a terminal emulator";
  vesk_testing::TempDir dir;
  const auto finished = dir.path() / "finished";
  const auto daemon = std::filesystem::path(VESK_APP_BINARY).parent_path() / "vesk-daemon";
  // The real doctor, and a mark once it is done.
  const auto program = dir.path() / "vesk-daemon";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\n\"" << daemon.string() << "\" \"$@\"\ntouch \"" << finished.string() << "\"\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string terminals = "xdotool search --onlyvisible --class xterm";
  const int before = run({"sh", "-c", terminals + " >/dev/null"});
  ASSERT_NE(before, 0) << "a terminal is open already";
  run_doctor(program, detached_launcher());
  ASSERT_TRUE(vesk_testing::wait_until([&] { return std::filesystem::exists(finished); }));
  ASSERT_TRUE(vesk_testing::wait_until([&] { return run({"sh", "-c", terminals + " >/dev/null"}) == 0; }));
  // The doctor is done and its terminal is still there.
  EXPECT_EQ(run({"sh", "-c", terminals + " >/dev/null"}), 0);
  shoot("vesk-app-diagnostics");
  // Return, typed into the terminal once it has the focus, closes it (a terminal ignores keys sent
  // to it by another client, so the key goes through the keyboard).
  const std::string press = "id=$(" + terminals + " | head -1) && xdotool windowactivate --sync $id && xdotool key Return";
  EXPECT_TRUE(vesk_testing::wait_until([&] {
    (void)run({"sh", "-c", press});
    return run({"sh", "-c", terminals + " >/dev/null"}) != 0;
  }));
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

// A `systemctl` first on PATH for the program, running `script`.
class StubSystemctl {
 public:
  explicit StubSystemctl(const char* script) {
    const auto file = tools_.path() / "systemctl";
    if (std::FILE* f = std::fopen(file.c_str(), "w")) {
      std::fputs(script, f);
      std::fclose(f);
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

 private:
  vesk_testing::TempDir tools_;
  vesk_testing::ScopedEnv path_{"PATH", tools_.path().string() + ":" + std::getenv("PATH")};
};

// The program itself: it starts with its tray item alone and follows the capture state live.
TEST_F(DesktopX11Test, ProgramShowsOnlyItsTrayItemAndFollowsTheState) {
  // Registration must not reach the real user manager: systemctl here answers success silently.
  StubSystemctl systemctl("#!/bin/sh\nexit 0\n");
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
  // Its first opening fits on the screen once the daemon's answers have widened it.
  const std::string fits =
      "for w in $(xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + "); do "
      "eval $(xdotool getwindowgeometry --shell $w); test $((X + WIDTH)) -le 1024 || exit 1; done";
  EXPECT_TRUE(vesk_testing::wait_until([&] { return run({"sh", "-c", fits}) == 0; }));
  shoot("vesk-app-program-menu-settled");
  (void)run({"xdotool", "key", "Escape"});
}

// A session without a systemd user manager: every `systemctl --user` fails, as it does there. A
// daemon that answers on the socket is the running service and says setup was finished, so the
// program shows no service alert and no onboarding, only its tray item.
TEST_F(DesktopX11Test, WithoutASystemdUserManagerTheAnsweringDaemonIsTheService) {
  StubSystemctl systemctl("#!/bin/sh\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n");
  proto::Response::Status status;
  status.onboarded = true;
  vesk_testing::FakeDaemon daemon([&](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Status>()) return status;
    if (r.is<proto::Request::Proposals>()) return proto::Response::Proposals{};
    return proto::Response::Ok{};
  });
  daemon.set_watch_greeting(proto::Response(proto::Response::Capture{true, 1, "subscribed", true}));
  // Onboarding was left on its readiness page when it was finished, as it always is.
  ASSERT_TRUE(UserDefaults::set("vesk.onboarding.step", 6));
  Child program({VESK_APP_BINARY});
  ASSERT_TRUE(program.started());
  // The interjections start once the daemon said setup was finished: every start-up answer has
  // been acted on by then.
  ASSERT_TRUE(vesk_testing::wait_until([&] {
    auto seen = daemon.requests();
    return std::any_of(seen.begin(), seen.end(),
                       [](const std::string& line) { return line.starts_with(R"({"op":"interjection_signals")"); });
  })) << [&] {
    std::string all;
    for (const std::string& line : daemon.requests()) all += line + "\n";
    return all;
  }();
  const std::string windows = "xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " | wc -l";
  EXPECT_EQ(run({"sh", "-c", "test $(" + windows + ") -le 1"}), 0);
  shoot("vesk-app-no-user-manager");
  // Nothing was registered, so nothing is recorded as registered.
  EXPECT_FALSE(UserDefaults::text(kRegisteredVersionKey));
}

}  // namespace
}  // namespace vesk_app
