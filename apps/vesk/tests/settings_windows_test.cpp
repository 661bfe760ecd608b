// The settings windows reached from the delegate: the menu opens them, Presentation Mode hides
// them after what was already wired, and finished onboarding hides the setup row.
#include <gtest/gtest.h>

#include <QAction>

#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/app_delegate.h"
#include "vesk_app/data_window.h"
#include "vesk_app/onboarding_window.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/privacy_exclusions_window.h"
#include "vesk_app/settings_windows.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::pump_until;

TEST(SettingsWindowsTest, MenuOpensThemAndPresentationModeHidesThem) {
  ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  vesk_app_test::ScriptedDaemon daemon;
  proto::Response::Status status;
  status.onboarded = false;
  status.screen_recording = status.accessibility = true;
  daemon.answer("status", status);
  proto::Response::Connections connections;
  connections.clis = {{"Codex", true, true, ""}};
  daemon.answer("connections", connections);

  AppDelegate delegate({}, {}, [](const QString&, const QStringList&) { return true; });
  std::vector<std::string> order;
  delegate.hooks.suppress_for_presentation = [&] { order.push_back("ask panel"); };
  int interjections = 0;
  delegate.hooks.start_interjections = [&] { ++interjections; };
  SettingsWindows windows(delegate);
  delegate.launch({.register_service = false, .grab_hotkey = false});
  // Onboarding is outstanding: it is offered, and the setup row shows.
  ASSERT_TRUE(pump_until([&] { return windows.onboarding().panel() != nullptr; }));
  EXPECT_TRUE(delegate.action("setup")->isVisible());

  delegate.action("privacy")->trigger();
  delegate.action("data")->trigger();
  ASSERT_NE(windows.privacy().window(), nullptr);
  EXPECT_TRUE(windows.privacy().window()->isVisible());
  EXPECT_TRUE(windows.data().panel()->isVisible());

  delegate.action("presentation")->trigger();
  EXPECT_EQ(order, std::vector<std::string>{"ask panel"});
  EXPECT_FALSE(windows.privacy().window()->isVisible());
  EXPECT_FALSE(windows.data().panel()->isVisible());
  EXPECT_FALSE(windows.onboarding().panel()->isVisible());
  delegate.action("data")->trigger();  // nothing shows while presenting
  EXPECT_FALSE(windows.data().panel()->isVisible());
  delegate.action("presentation")->trigger();

  // Finishing onboarding hides the setup row and starts the interjections.
  windows.onboarding().on_finished();
  EXPECT_FALSE(delegate.action("setup")->isVisible());
  EXPECT_EQ(interjections, 1);
  EXPECT_FALSE(PresentationMode::shared().is_enabled());
}

}  // namespace
}  // namespace vesk_app
