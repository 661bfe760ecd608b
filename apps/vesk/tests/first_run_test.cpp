// The first-run screen: the ready, building and unreachable texts, the example button's state,
// and a late reply that never draws over a newer screen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ask_support.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::HeldReplies;
using vesk_app_test::joined;

// A status with nodes counts as ready and enables the example button. With zero nodes it reads as
// still building, and a missing frames count shows as 0. An empty reply or a reply of another kind
// reads as unreachable. The button is expected to be enabled only in the ready case.
TEST_F(AskTest, FirstRunSaysWhetherTheMemoryIsReady) {
  struct Case {
    std::string reply;
    QString text;
    bool enabled;
  } cases[] = {
      {R"({"kind":"status","frames":1,"nodes":1})", "Ready on this computer: 1 screenshot and 1 searchable memory item.", true},
      {R"({"kind":"status","frames":5,"nodes":0})",
       "Vesk is building local memory. 5 screenshots captured; no searchable memory items are ready yet. Leave Vesk running "
       "and try again shortly.",
       false},
      {R"({"kind":"status","nodes":0})",
       "Vesk is building local memory. 0 screenshots captured; no searchable memory items are ready yet. Leave Vesk running "
       "and try again shortly.",
       false},
      {"", "Vesk is not reachable yet. Your setup is saved; try again shortly.", false},
      {R"({"kind":"ok"})", "Vesk is not reachable yet. Your setup is saved; try again shortly.", false},
  };
  HeldReplies held;
  held.attach(*window);
  for (const Case& c : cases) {
    // Every pass must restart from the checking text with the button disabled and a new status
    // request.
    window->show_first_run();
    EXPECT_TRUE(joined(window->column()).contains("Checking your local memory\u2026"));
    EXPECT_FALSE(find_button(window->column(), "Ask: What was I working on?")->isEnabled());
    EXPECT_EQ(held.pending.back().line, R"({"op":"status"})");
    held.answer("status", c.reply);
    EXPECT_TRUE(joined(window->column()).contains(c.text)) << c.reply;
    EXPECT_EQ(find_button(window->column(), "Ask: What was I working on?")->isEnabled(), c.enabled) << c.reply;
  }
  EXPECT_EQ(window->hint(), "return to ask \u00B7 esc to close");
  EXPECT_FALSE(window->is_compact());
}

TEST_F(AskTest, TheExampleAsksAndALateStatusLeavesTheAnswerAlone) {
  HeldReplies held;
  held.attach(*window);
  window->show_first_run();
  held.answer("status", R"({"kind":"status","frames":3,"nodes":2})");
  QTest::mouseClick(find_button(window->column(), "Ask: What was I working on?"), Qt::LeftButton);
  // The example question fills the field as well as sending the ask request.
  EXPECT_EQ(window->field()->text(), "What was I working on?");
  EXPECT_EQ(held.pending.back().line, R"({"op":"ask","question":"What was I working on?"})");
  held.pending.clear();

  // Asking before the status reply arrives must leave the answer screen in place when the late
  // status does arrive.
  window->show_first_run();
  window->ask("what did I read");
  held.answer("status", R"({"kind":"status","frames":3,"nodes":2})");
  EXPECT_TRUE(joined(window->column()).contains("GENERATING AN ANSWER"));

  // The two links call the window's callbacks; counting the calls shows that each click fires its
  // own callback exactly once.
  int agents = 0, privacy = 0;
  window->on_open_agent_connections = [&] { ++agents; };
  window->on_open_privacy_exclusions = [&] { ++privacy; };
  window->show_first_run();
  QTest::mouseClick(find_button(window->column(), "Connect an agent"), Qt::LeftButton);
  QTest::mouseClick(find_button(window->column(), "Privacy exclusions"), Qt::LeftButton);
  EXPECT_EQ(std::pair(agents, privacy), std::pair(1, 1));
  // Checking again sends another status request.
  QTest::mouseClick(find_button(window->column(), "Check memory again"), Qt::LeftButton);
  EXPECT_EQ(held.pending.back().line, R"({"op":"status"})");
}

}  // namespace
}  // namespace vesk_app::ask
