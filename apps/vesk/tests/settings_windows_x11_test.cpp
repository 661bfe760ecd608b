// The onboarding, privacy and data windows drawn on a private X server in the light and dark
// palettes. Pictures of each window and alert are saved to $VESK_SHOTS_DIR when it is set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <fstream>

#include "modal_support.h"
#include "data_window_replies.h"
#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/application_picker.h"
#include "vesk_app/data_window.h"
#include "vesk_app/onboarding_window.h"
#include "vesk_app/privacy_exclusions_window.h"
#include "vesk_app/user_defaults.h"
#include "vesk_platform/x11_test_server.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::click;
using vesk_app_test::ModalAnswerer;
using vesk_app_test::pump_until;

// Saves a picture of the window as the user sees it.
void shoot(QWidget* window, const std::string& name) {
  // Pictures are taken only when VESK_SHOTS_DIR is set, and a null window is skipped, so tests
  // call this without checking either.
  const char* dir = std::getenv("VESK_SHOTS_DIR");
  if (dir == nullptr || window == nullptr) return;
  // Queued events get a turn before the grab, so the picture shows the window after layout and
  // painting.
  pump_until([] { return true; });
  QApplication::processEvents();
  // The file is <dir>/<name>.png; callers pass names from name(), which carry the palette suffix.
  window->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The bool parameter picks the palette: false for light, true for dark.
class SettingsWindowsX11Test : public ::testing::TestWithParam<bool> {
 protected:
  // One X server serves the whole suite. If Xvfb is missing or the server has no display name,
  // ready_ stays false and SetUp skips every test.
  static void SetUpTestSuite() {
    if (!vesk_platform::x11::TestServer::available()) return;
    // A 1280 by 900 screen.
    server_ = new vesk_platform::x11::TestServer(1280, 900);
    if (!server_->name()) return;
    ::setenv("DISPLAY", server_->name()->c_str(), 1);
    // The suite is ready only when a Qt application starts on the xcb platform, against the
    // DISPLAY set above.
    ready_ = vesk_app_test::qt_app("xcb") != nullptr;
  }
  // The Qt application is ended first, while the display it was started on still exists; the
  // server is deleted after it.
  static void TearDownTestSuite() {
    vesk_app_test::end_qt_app();
    delete server_;
    server_ = nullptr;
  }
  // Each test sets its palette and writes four desktop entries that the application picker can
  // list; "Maps" is the one the privacy test picks.
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "needs Xvfb and a process of its own";
    QApplication::setPalette(vesk_app_test::window_palette(dark()));
    write("1password.desktop", "Name=1Password\nStartupWMClass=1Password\n");
    write("org.gnome.Maps.desktop", "Name=Maps\n");
    write("org.mozilla.firefox.desktop", "Name=Firefox\n");
    write("code.desktop", "Name=Visual Studio Code\nStartupWMClass=Code\n");
  }
  // The default palette is restored, so the next parameter starts from a plain palette.
  void TearDown() override { QApplication::setPalette(QPalette()); }
  bool dark() const { return GetParam(); }
  // For example, name("data-top") gives "app2-data-top-dark" in the dark run and
  // "app2-data-top-light" in the light one.
  std::string name(const std::string& what) const { return "app2-" + what + (dark() ? "-dark" : "-light"); }
  // Entries go under home/share/applications, the folder that XDG_DATA_HOME points to below.
  void write(const std::string& file, const std::string& keys) {
    std::filesystem::create_directories(home.path() / "share" / "applications");
    std::ofstream(home.path() / "share" / "applications" / file) << "[Desktop Entry]\nType=Application\n" << keys;
  }

  // These are static, so the server and the ready flag outlast single tests and are shared by both
  // palettes.
  static inline vesk_platform::x11::TestServer* server_ = nullptr;
  static inline bool ready_ = false;
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  // The user's data folder is inside the temporary home, so the picker finds only the entries
  // written in SetUp.
  vesk_testing::ScopedEnv data_home{"XDG_DATA_HOME", (home.path() / "share").string()};
  // XDG_DATA_DIRS names a folder the test never creates, which keeps system-wide entries out of
  // the picker.
  vesk_testing::ScopedEnv data_dirs{"XDG_DATA_DIRS", (home.path() / "none").string()};
  // Members are built in declaration order, so the daemon exists before the client is built, and
  // the client is destroyed first.
  vesk_app_test::ScriptedDaemon daemon;
  DaemonClient client;
};

// Screen recording is granted and accessibility is not; one agent is connected and Codex is not,
// with the command that would install it.
TEST_P(SettingsWindowsX11Test, Onboarding) {
  proto::Response::Status status;
  status.screen_recording = true;
  status.accessibility = false;
  daemon.answer("status", status);
  proto::Response::Connections connections;
  connections.clis = {{"Claude Code", true, true, ""}, {"Codex", true, false, "'/usr/lib/vesk/vesk-daemon' install --apply --agent codex"}};
  daemon.answer("connections", connections);
  OnboardingWindow w(client, [](const QString&, const QStringList&) { return true; });
  w.show(true);
  // The page has what the daemon said (coming forward on this display checks again, too).
  auto settled = [&] {
    // Settled means the application is active, the continue button no longer reads "Checking
    // Vesk…", and the connections are no longer loading.
    return pump_until([&] {
      return QGuiApplication::applicationState() == Qt::ApplicationActive &&
             w.continue_button()->text() != "Checking Vesk\u2026" &&
             w.connection_load() != OnboardingWindow::ConnectionLoad::loading;
    });
  };
  ASSERT_TRUE(settled());
  shoot(w.panel(), name("onboarding-welcome"));
  click(w.continue_button());
  ASSERT_TRUE(settled());
  shoot(w.panel(), name("onboarding-agents"));
  click(w.continue_button());
  ASSERT_TRUE(settled());
  shoot(w.panel(), name("onboarding-readiness-not-ready"));
  // Accessibility is granted in the scripted status, and show_connections has the window read it
  // again, so the readiness page can move on.
  status.accessibility = true;
  daemon.answer("status", status);
  w.show_connections();
  ASSERT_TRUE(settled());
  click(w.continue_button());
  ASSERT_TRUE(settled());
  // With both permissions granted, continue must be enabled.
  ASSERT_TRUE(w.continue_button()->isEnabled());
  // Everything fits the fixed panel: once laid out, the footer is inside it, below the page.
  EXPECT_TRUE(pump_until([&] { return w.page()->geometry().bottom() <= w.continue_button()->geometry().top(); }))
      << w.page()->geometry().bottom() << " " << w.continue_button()->geometry().top();
  shoot(w.panel(), name("onboarding-readiness"));
  click(w.continue_button());
  // The last continue lands on step 7, the all-set page.
  ASSERT_EQ(w.step(), 7);
  shoot(w.panel(), name("onboarding-all-set"));
}

TEST_P(SettingsWindowsX11Test, PrivacyExclusions) {
  proto::Response::AppBlocks apps;
  // The rules cover an installed bundle (1Password), a bundle with no desktop entry, and a window
  // class (Code).
  apps.rules = {{1, "com.1password.1password"}, {2, "org.example.Gone"}, {3, "Code"}};
  daemon.answer("app_blocks", apps);
  proto::Response::WebsiteBlocks sites;
  sites.rules = {{4, "news.example.com"}, {5, "bank.example"}};
  daemon.answer("website_blocks", sites);
  proto::Response::AppForgetPreview preview;
  preview.frames = 42;
  preview.text_lines = 1210;
  preview.sightings = 88;
  preview.nodes_deleted = 3;
  preview.nodes_kept = 12;
  preview.kept_sightings_lost = 40;
  // 31'457'280 bytes is 30 × 1'048'576, so 30 MiB.
  preview.bytes_freed = 31'457'280;
  preview.bundle_id = "org.gnome.Maps";
  daemon.answer("forget_app_preview", preview);
  PrivacyExclusionsWindow w(client);
  w.show();
  ASSERT_TRUE(pump_until([&] { return w.is_loaded(); }));
  shoot(w.window(), name("privacy-applications"));

  // The answerer handles each modal. In the picker it chooses Maps and excludes it. In an alert it
  // ticks any checkbox, then answers "Keep existing data" on the forget confirmation, or the first
  // button otherwise.
  ModalAnswerer answerer([&](QWidget* dialog) {
    if (auto* picker = dynamic_cast<ApplicationPicker*>(dialog)) {
      QListWidget* list = picker->list();
      auto found = list->findItems("Maps", Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
      shoot(picker, name("privacy-picker"));
      click(picker->exclude_button());
      return;
    }
    auto* alert = dynamic_cast<Alert*>(dialog);
    ASSERT_NE(alert, nullptr);
    if (auto* box = alert->findChild<QCheckBox*>()) click(box);
    const bool critical = alert->button("Forget existing data") != nullptr;
    shoot(alert, name(critical ? "privacy-forget-confirmation" : "privacy-exclude-question"));
    click(alert->button(critical ? "Keep existing data" : alert->button_titles().front()));
  });
  click(w.add_button());
  // The exclusion should raise two alerts: the exclude question and the forget confirmation.
  ASSERT_TRUE(pump_until([&] { return answerer.alerts.size() == 2; }));

  click(w.section_button(PrivacyExclusionsWindow::Mode::websites));
  ASSERT_TRUE(pump_until([&] { return w.is_loaded(); }));
  shoot(w.window(), name("privacy-websites"));
  // Failing window_title_blocks makes the titles section show its retry button.
  daemon.fail("window_title_blocks");
  click(w.section_button(PrivacyExclusionsWindow::Mode::window_titles));
  ASSERT_TRUE(pump_until([&] { return w.retry_button()->isVisible(); }));
  shoot(w.window(), name("privacy-titles-failed"));
}

TEST_P(SettingsWindowsX11Test, DataWindow) {
  vesk_app_test::answer_data_window(daemon, -1, {5});
  DataWindow w(client);
  w.show();
  // The wait ends when the profile label has text and the retention label no longer starts with
  // "Loading".
  ASSERT_TRUE(pump_until([&] {
    auto* l = w.view<QLabel>("profile_meta");
    auto* r = w.view<QLabel>("retention");
    return l != nullptr && !l->text().isEmpty() && r != nullptr && !r->text().startsWith("Loading");
  }));
  QPushButton* inspect = nullptr;
  for (auto* b : w.stack()->findChildren<QPushButton*>("inspect_handoff")) {
    inspect = b;
    break;
  }
  click(inspect);
  // Inspecting a hand-off should bring up a label that mentions "Policy".
  ASSERT_TRUE(pump_until([&] {
    for (auto* l : w.stack()->findChildren<QLabel*>())
      if (l->text().contains("Policy")) return true;
    return false;
  }));
  shoot(w.panel(), name("data-top"));
  // Sizing the stack to its hint puts all its content in the picture, not just the visible part.
  w.stack()->resize(w.stack()->sizeHint());
  shoot(w.stack(), name("data-whole"));
  // With these four operations refused, reload shows each section's failure state.
  for (const char* op : {"status", "connections", "profile", "recent_deliveries"}) daemon.fail(op);
  w.reload();
  ASSERT_TRUE(pump_until([&] {
    auto* l = w.view<QLabel>("profile_meta");
    return l != nullptr && !l->text().isEmpty();
  }));
  // This wait is not asserted: the failure picture is taken whether or not the hand-offs label
  // reaches "Could not".
  pump_until([&] {
    auto* l = w.view<QLabel>("handoffs");
    return l != nullptr && l->text().startsWith("Could not");
  });
  w.stack()->resize(w.stack()->sizeHint());
  shoot(w.stack(), name("data-failed"));
}

// Test names end in light or dark, following the parameter.
INSTANTIATE_TEST_SUITE_P(Palettes, SettingsWindowsX11Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace vesk_app
