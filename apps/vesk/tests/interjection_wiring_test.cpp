// The interjection controller in the application delegate: made and started once the user is
// onboarded, telling the menu how many items wait for review, opening an item's entity page
// through the ask panel's hook, and closing its card when Presentation Mode turns on.
#include <gtest/gtest.h>

#include <QAction>

#include "interjection_support.h"
#include "vesk_app/interjection/interjection_wiring.h"

namespace vesk_app::interjection {
namespace {

using vesk_app_test::pump_until;

TEST(InterjectionWiring, StartedWhenOnboardedAndWiredToTheMenu) {
  ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  vesk_app_test::ScriptedDaemon daemon;
  vesk_server::proto::Response::Status status;
  status.onboarded = true;
  daemon.answer("status", status);
  daemon.on("interjection_signals",
            vesk_app_test::signals_reply(0, "[]", "[]",
                                         R"([{"node_id":4,"item_kind":"task","label":"Four","sources":3,"at_ms":1},
                                             {"node_id":5,"item_kind":"task","label":"Five","at_ms":1}])"));
  AppDelegate delegate({}, {}, [](const QString&, const QStringList&) { return true; });
  int earlier = 0;
  delegate.hooks.suppress_for_presentation = [&] { ++earlier; };
  std::vector<std::tuple<std::int64_t, QString, QString, std::int64_t>> entities;
  delegate.hooks.open_entity = [&](std::int64_t id, const QString& label, const QString& kind, std::int64_t sources) {
    entities.emplace_back(id, label, kind, sources);
  };
  std::unique_ptr<InterjectionController> slot;
  wire_interjections(delegate, slot);
  EXPECT_EQ(slot, nullptr);
  delegate.launch({.register_service = false, .grab_hotkey = false});
  ASSERT_TRUE(pump_until([&] { return slot != nullptr && slot->started(); }));
  ASSERT_TRUE(pump_until([&] { return delegate.action("digest")->text() == "Weekly review (2)"; }));
  EXPECT_TRUE(delegate.action("digest")->isEnabled());

  // The menu's review opens the first held-back item; its sources go to the entity page.
  delegate.action("digest")->trigger();
  ASSERT_TRUE(pump_until([&] { return slot->digest_items().size() == 2; }));
  slot->digest_open();
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0], std::make_tuple(std::int64_t{4}, QString("Four"), QString("task"), std::int64_t{3}));

  slot->show(Candidate{9, "Nine", "task", 2, 0.9, "ctx", std::nullopt}, Accounting::none);
  ASSERT_NE(slot->panel(), nullptr);
  delegate.hooks.suppress_for_presentation();
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(slot->panel(), nullptr);
  EXPECT_FALSE(slot->digest_window()->isVisible());
  slot.reset();
}

}  // namespace
}  // namespace vesk_app::interjection
