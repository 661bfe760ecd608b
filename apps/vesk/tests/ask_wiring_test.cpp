// The ask panel in the application delegate: made on first use by the hooks, titled with the
// capture line, and ordered out first when Presentation Mode turns on.
#include <gtest/gtest.h>

#include "ask_support.h"
#include "vesk_app/ask/ask_wiring.h"

namespace vesk_app::ask {
namespace {

TEST(AskWiring, TheHooksMakeThePanelOnFirstUseAndChainTheSuppression) {
  ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  AppDelegate delegate({}, {}, [](const QString&, const QStringList&) { return true; });
  int earlier = 0;
  delegate.hooks.suppress_for_presentation = [&] { ++earlier; };
  std::unique_ptr<AskWindow> slot;
  wire_ask_panel(delegate, slot);
  EXPECT_EQ(slot, nullptr);
  delegate.hooks.update_capture_status("Recording 2 displays");
  ASSERT_NE(slot, nullptr);
  delegate.hooks.open_inbox();
  EXPECT_EQ(slot->screen().kind, AskWindow::ScreenKind::inbox);
  EXPECT_EQ(slot->panel()->windowTitle(), "Ask Vesk \u00B7 Recording 2 displays");
  delegate.hooks.suppress_for_presentation();
  EXPECT_FALSE(slot->panel()->isVisible());
  EXPECT_EQ(earlier, 1);
  delegate.hooks.open_ask();  // the shortcut brings it back
  EXPECT_TRUE(slot->panel()->isVisible());
  int privacy = 0;
  delegate.hooks.open_privacy = [&] { ++privacy; };  // hooked after the panel was made
  slot->on_open_privacy_exclusions();
  EXPECT_EQ(privacy, 1);
  int connections = 0;
  delegate.hooks.show_connections = [&] { ++connections; };
  slot->on_open_agent_connections();
  EXPECT_EQ(connections, 1);
  slot.reset();
}

}  // namespace
}  // namespace vesk_app::ask
