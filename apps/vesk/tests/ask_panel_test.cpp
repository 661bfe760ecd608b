// The ask panel's shell: its sizes on different screens, the inspector's widening, the hint, the
// keys of the field and the panel, and the reset of a panel brought up anew.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ask_support.h"
#include "vesk_app/ask/panel_geometry.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::AskTest;
using vesk_app_test::joined;

// Width depends only on the visible width; x centres the panel, so the 1500-wide case gives (1500
// - 720) / 2 = 390, and the height is always 190.
TEST(PanelGeometry, FreshPanelIsCompactCentredAndHighOnTheScreen) {
  struct Case {
    int visible_width;
    int panel_width;
  } cases[] = {{1000, 560}, {2000, 860}, {1500, 720}};
  for (const Case& c : cases) {
    const QRect f = fresh_frame(QRect(0, 0, c.visible_width, 1000));
    EXPECT_EQ(f.width(), c.panel_width) << c.visible_width;
    EXPECT_EQ(f.height(), 190);
    EXPECT_EQ(f.x(), (c.visible_width - c.panel_width) / 2);
    EXPECT_EQ(f.y(), 110);  // 11 % below the top of the visible area
  }
}

// Expanding to 70 % of 600 gives 420 and keeps y; the third panel would end at 500 + 420 = 920,
// past 600, so it moves up to 600 - 420 = 180. With true, the 640-high panel shrinks back to 190
// and keeps its top.
TEST(PanelGeometry, ExpandingKeepsTheTopEdgeUnlessTheBottomWouldLeave) {
  struct Case {
    QRect panel;
    int visible_height;
    QRect want;
  } cases[] = {
      {{100, 66, 720, 190}, 600, {100, 66, 720, 420}},     // 70 % of 600
      {{100, 132, 720, 190}, 1200, {100, 132, 720, 640}},  // at most 640
      {{100, 500, 720, 190}, 600, {100, 180, 720, 420}},   // would pass the bottom: moves up
  };
  for (const Case& c : cases) EXPECT_EQ(sized_frame(c.panel, QRect(0, 0, 1500, c.visible_height), false), c.want);
  EXPECT_EQ(sized_frame(QRect(100, 132, 720, 640), QRect(0, 0, 1500, 1200), true), QRect(100, 132, 720, 190));
}

// Opening the inspector widens 720 to 980; at x 700 that would end at 1680 past 1500, so x becomes
// 1500 - 980 = 520. On a 900-wide screen, the width is 900 - 24 = 876.
TEST(PanelGeometry, TheInspectorWidensThePanelWithinTheScreen) {
  const QRect screen(0, 0, 1500, 1000);
  EXPECT_EQ(inspector_frame(QRect(390, 110, 720, 420), screen, true), QRect(390, 110, 980, 420));
  EXPECT_EQ(inspector_frame(QRect(390, 110, 980, 420), screen, false), QRect(390, 110, 720, 420));
  // Near the right edge it moves left; on a narrow screen it takes the width less 24.
  EXPECT_EQ(inspector_frame(QRect(700, 110, 720, 420), screen, true), QRect(520, 110, 980, 420));
  EXPECT_EQ(inspector_frame(QRect(0, 0, 720, 420), QRect(0, 0, 900, 1000), true), QRect(0, 0, 876, 420));
  EXPECT_EQ(inspector_frame(QRect(0, 0, 600, 420), screen, false), QRect(0, 0, 420, 420));
  EXPECT_EQ(column_width(560, 260), 260);  // never below 260
  EXPECT_EQ(column_width(760, 0), 716);
}

// A first show uses the fresh frame, which matches the 1500-wide case above. Showing while already
// up changes nothing, but a close followed by a show clears the field, the column and the capture
// status in the title.
TEST_F(AskTest, ShowingAnewResetsAndShowingAgainKeepsTheContent) {
  window->show();
  ASSERT_NE(window->panel(), nullptr);
  EXPECT_EQ(window->panel()->geometry(), QRect(390, 110, 720, 190));
  EXPECT_TRUE(window->is_compact());
  EXPECT_EQ(window->hint(), "return to ask \u00B7 esc to close");
  EXPECT_EQ(joined(window->column()), "Search your local memory, or press return to ask a question.");

  window->field()->setText("ab");
  // "  ab " trims to two characters, so the search is refused locally with a message.
  window->search("  ab ");
  EXPECT_EQ(joined(window->column()), "Three characters or more.");
  window->show();  // already up: content, text and size stay
  EXPECT_EQ(window->field()->text(), "ab");
  EXPECT_EQ(joined(window->column()), "Three characters or more.");

  window->close();
  window->show();
  EXPECT_EQ(window->field()->text(), "");
  EXPECT_EQ(joined(window->column()), "Search your local memory, or press return to ask a question.");
  EXPECT_EQ(window->title(), "Ask Vesk \u00B7 Capture status unavailable");
  window->update_capture_status("Recording 1 display");
  EXPECT_EQ(window->panel()->windowTitle(), "Ask Vesk \u00B7 Recording 1 display");
}

// The search reply arrives only after the panel was closed and reopened; it is dropped, so the
// reset column is not overwritten by a stale result.
TEST_F(AskTest, AReplyToARequestSentBeforeHidingIsIgnored) {
  vesk_app_test::HeldReplies held;
  held.attach(*window);
  window->show();
  window->search("retry thing");
  EXPECT_TRUE(joined(window->column()).contains("SEARCHING LOCAL MEMORY"));
  window->close();
  window->show();
  held.answer("search", R"({"kind":"search","nodes":[{"node_id":1,"node_type":"repo","label":"vesk","score":1,"sources":2}]})");
  EXPECT_EQ(joined(window->column()), "Search your local memory, or press return to ask a question.");
}

// Escape unwinds one layer per press: the inspector (980 back to 720), then the entity page back
// to the answer, then an open correction chooser, and only then the panel itself.
TEST_F(AskTest, EscapeClosesTheChooserThenTheInspectorThenThePage) {
  vesk_app_test::HeldReplies held;
  held.attach(*window);
  window->show();
  window->ask("what was I doing");
  held.answer("ask", R"({"kind":"ask","answer":"You were fixing the retry loop.","claims":[{"text":"You fixed it.","frame_ids":[3]}],"sources":[{"node_id":9,"node_type":"repo","label":"vesk","score":1,"sources":4}],"snippets_sent":0,"snippets_blocked":0,"redacted_spans":0})");
  // The page of a source, with a frame open beside it.
  window->open_entity({9, "vesk", "repo", 4});
  EXPECT_EQ(window->hint(), "esc to go back");
  window->open_frame(3, {9, "vesk", "repo", 4});
  // With a frame open, the hint names the page it returns to, taken from the origin's label.
  EXPECT_EQ(window->hint(), "esc back to vesk");
  EXPECT_TRUE(window->inspector_open());
  EXPECT_EQ(window->panel()->width(), 980);

  QTest::keyClick(window->field(), Qt::Key_Escape);
  EXPECT_FALSE(window->inspector_open());
  EXPECT_EQ(window->panel()->width(), 720);
  EXPECT_EQ(window->hint(), "esc to go back");
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::entity);

  QTest::keyClick(window->field(), Qt::Key_Escape);  // back to the answer
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::results);
  EXPECT_TRUE(joined(window->column()).contains("You were fixing the retry loop."));

  // Open a chooser: the first Escape only closes it.
  QTest::mouseClick(vesk_app_test::find_button(window->column(), "Details & corrections"), Qt::LeftButton);
  QTest::mouseClick(vesk_app_test::find_button(window->column(), "Where is this wrong?"), Qt::LeftButton);
  // Correction views are looked up by claim tag; the answer's only claim is tag 1.
  ASSERT_TRUE(window->correction_views().at(1)->expanded());
  QTest::keyClick(window->field(), Qt::Key_Escape);
  EXPECT_FALSE(window->correction_views().at(1)->expanded());
  EXPECT_TRUE(window->panel()->isVisible());
  QTest::keyClick(window->field(), Qt::Key_Escape);
  EXPECT_FALSE(window->panel()->isVisible());
}

// Ctrl+Alt+K is ignored and only Ctrl+K alone opens the inbox; with no answer shown, the copy key
// is declined so normal key handling goes on.
TEST_F(AskTest, TheInboxKeyNeedsControlAloneAndCopyDeclinesWithNothingToCopy) {
  vesk_app_test::HeldReplies held;
  held.attach(*window);
  window->show();
  QTest::keyClick(window->field(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::results);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(window->panel()->perform_key_equivalent(copy));  // nothing to copy: normal handling
  QTest::keyClick(window->field(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(window->screen().kind, AskWindow::ScreenKind::inbox);
  EXPECT_EQ(window->hint(), "esc to close");
  EXPECT_FALSE(window->is_compact());
  // From the inbox, there is no page to go back to, so one Escape hides the panel.
  QTest::keyClick(window->field(), Qt::Key_Escape);
  EXPECT_FALSE(window->panel()->isVisible());
}

// This test uses the daemon fake instead of held replies; an empty reply for "ask" yields the
// unreachable screen, and the sent request carries the field's text.
TEST_F(AskTest, ReturnAsksWhatTheFieldHolds) {
  window->show();
  daemon.on("ask", "");
  QTest::keyClicks(window->field(), "  hi ");
  QTest::keyClick(window->field(), Qt::Key_Return);
  // "  hi " typed into the field trims to two characters, so Return sends no request.
  EXPECT_TRUE(daemon.requests_of("ask").empty());  // two characters: nothing at all
  window->field()->setText("why did the build fail");
  QTest::keyClick(window->field(), Qt::Key_Return);
  ASSERT_TRUE(column_shows("COULD NOT REACH THE ANSWER SERVICE"));
  EXPECT_EQ(daemon.requests_of("ask"), std::vector<std::string>{R"({"op":"ask","question":"why did the build fail"})"});
}

}  // namespace
}  // namespace vesk_app::ask
