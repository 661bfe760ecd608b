// The weekly review of held-back items: loading and its failure, the progress and evidence texts,
// dismissing, encouraging and muting (the stance before the dismissal), late replies after the
// window closed, and the count the menu is told.
#include <gtest/gtest.h>

#include "interjection_support.h"
#include "modal_support.h"
#include "vesk_app/ink_widgets.h"

namespace vesk_app::interjection {
namespace {

using vesk_app_test::click;
using vesk_app_test::InterjectionRig;
using vesk_app_test::pump_until;
using vesk_app_test::signals_reply;

// Builds a signals reply with n held-back items. Ids run from 1, kinds cycle task, open_question,
// decision, and "sources" equals the item's index, so item 1 has 0 sources and item 2 has 1. Every
// confidence is 0.734, which the window shows as 73%.
std::string held(int n) {
  const char* kinds[] = {"task", "open_question", "decision"};
  std::string list;
  for (int i = 0; i < n; ++i)
    list += std::string(i ? "," : "") + R"({"node_id":)" + std::to_string(i + 1) + R"(,"item_kind":")" + kinds[i % 3] +
            R"(","label":"Item )" + std::to_string(i + 1) + R"(","sources":)" + std::to_string(i) +
            R"(,"confidence":0.734,"at_ms":1})";
  return signals_reply(0, "[]", "[]", "[" + list + "]");
}

// Returns "<hidden>" for a hidden label, so one comparison checks both visibility and text. The
// digest window and the named label must exist.
QString text(InterjectionController& c, const char* name) {
  auto* label = c.digest_window()->findChild<InkLabel*>(name);
  return label->isHidden() ? QStringLiteral("<hidden>") : label->text();
}
InkButton* button(InterjectionController& c, const char* name) { return c.digest_window()->findChild<InkButton*>(name); }

// Members are built in declaration order, so rig exists before rig.make() gives the controller,
// and counts exists before the callback starts filling it with each count the menu is told.
struct Review {
  InterjectionRig rig;
  std::vector<std::int64_t> counts;
  InterjectionController& controller = rig.make();

  // The snapshot is the reply to every later "interjection_signals" request. An empty string makes
  // that reply an error, which is how the failed load is produced.
  explicit Review(const std::string& snapshot) {
    rig.daemon.on("interjection_signals", snapshot);
    controller.on_digest_count_changed = [this](std::int64_t n) { counts.push_back(n); };
  }
  // Waits until the title leaves the loading text, so each test starts from a loaded or failed
  // window rather than one still waiting.
  void open() {
    controller.show_weekly_digest();
    ASSERT_TRUE(pump_until([&] { return text(controller, "title") != "Loading held-back items\u2026"; }));
  }
};

TEST(WeeklyReview, EmptyAndFailedLoads) {
  {
    // The empty review keeps "Check again", hides the row that holds the decision buttons, shrinks
    // the window to 280 (410 with an item) and tells the menu 0.
    Review r(held(0));
    r.open();
    EXPECT_EQ(text(r.controller, "progress"), "Review complete");
    EXPECT_EQ(text(r.controller, "title"), "Nothing waiting for review");
    EXPECT_EQ(text(r.controller, "evidence"), "No held-back items remain in this review. You can close this window.");
    EXPECT_FALSE(button(r.controller, "check_again")->isHidden());
    EXPECT_TRUE(button(r.controller, "dismiss")->parentWidget()->isHidden());
    EXPECT_EQ(r.controller.digest_window()->height(), 280);
    EXPECT_EQ(r.counts.back(), 0);
  }
  {
    // A failed load must read differently from an empty queue and leave no items behind.
    Review r("");
    r.open();
    EXPECT_EQ(text(r.controller, "title"), "Could not load the review");
    EXPECT_EQ(text(r.controller, "evidence"), "Vesk could not check held-back items. This is not an empty queue.");
    EXPECT_FALSE(button(r.controller, "check_again")->isHidden());
    EXPECT_TRUE(r.controller.digest_items().empty());
    // Checking again after the daemon recovers loads the review.
    r.rig.daemon.on("interjection_signals", held(1));
    click(button(r.controller, "check_again"));
    ASSERT_TRUE(pump_until([&] { return text(r.controller, "title") == "Item 1"; }));
  }
}

TEST(WeeklyReview, TheFirstItemWithTheJudgmentShown) {
  Review r(held(3));
  r.open();
  EXPECT_EQ(text(r.controller, "progress"), "1 of 3 held back this week");
  EXPECT_EQ(text(r.controller, "title"), "Item 1");
  EXPECT_EQ(r.controller.digest_window()->findChild<InkLabel*>("title")->toolTip(), "Item 1");
  // The kind is written out with a capital letter, and 0.734 is rounded down to 73%.
  EXPECT_EQ(text(r.controller, "evidence"), "Task \u00B7 0 sources \u00B7 73% relevance");
  EXPECT_EQ(text(r.controller, "kind_section"), "FOR THIS KIND OF REMINDER");
  EXPECT_TRUE(button(r.controller, "check_again")->isHidden());
  EXPECT_EQ(r.controller.digest_window()->height(), 410);
  EXPECT_EQ(r.counts.back(), 3);
}

TEST(WeeklyReview, DismissingWalksThroughTheList) {
  Review r(held(3));
  r.open();
  click(button(r.controller, "dismiss"));
  // While the outcome is being saved, the feedback reads "Saving…" and "open" is disabled, so no
  // second action can start on the same item.
  EXPECT_EQ(text(r.controller, "feedback"), "Saving\u2026");
  EXPECT_FALSE(button(r.controller, "open")->isEnabled());
  ASSERT_TRUE(pump_until([&] { return !r.controller.digest_pending(); }));
  // The position stays at 1 while the total shrinks from 3 to 2, because the dismissed item leaves
  // the list.
  EXPECT_EQ(text(r.controller, "progress"), "1 of 2 held back this week");
  EXPECT_EQ(text(r.controller, "title"), "Item 2");
  EXPECT_EQ(text(r.controller, "evidence"), "Open question \u00B7 1 source \u00B7 73% relevance");
  // The outcome request carries the dismissed item's id, kind, confidence and source count exactly
  // as the snapshot gave them.
  EXPECT_EQ(r.rig.daemon.requests_of("record_interjection_outcome"),
            (std::vector<std::string>{R"({"op":"record_interjection_outcome","node_id":1,"item_kind":"task","outcome":"dismissed","confidence":0.734,"sources":0})"}));
  // The last of the list goes back to the one before it.
  click(button(r.controller, "dismiss"));
  ASSERT_TRUE(pump_until([&] { return !r.controller.digest_pending(); }));
  EXPECT_EQ(text(r.controller, "progress"), "1 of 1 held back this week");
  EXPECT_EQ(text(r.controller, "title"), "Item 3");
  click(button(r.controller, "dismiss"));
  // Dismissing the only item left ends the review.
  ASSERT_TRUE(pump_until([&] { return text(r.controller, "progress") == "Review complete"; }));
  // "Open sources" on an item hands it over and sends nothing.
  EXPECT_TRUE(r.rig.opened.empty());
}

TEST(WeeklyReview, StancesComeBeforeTheDismissal) {
  struct Case {
    const char* name;
    const char* button;
    std::string stance_reply;   // "" for an error reply
    std::string dismiss_reply;  // "" for an error reply
    std::vector<std::string> stances;
    std::size_t dismissals;
    QString feedback;  // "<hidden>" once the item is done
  } cases[] = {
      {"remind me sooner", "encourage", R"({"kind":"ok"})", R"({"kind":"ok"})",
       {R"({"op":"set_interjection_kind_stance","item_kind":"task","stance":"encouraged"})"}, 1, "<hidden>"},
      {"don't remind me", "mute", R"({"kind":"ok"})", R"({"kind":"ok"})",
       {R"({"op":"set_interjection_kind_stance","item_kind":"task","stance":"muted"})"}, 1, "<hidden>"},
      {"stance refused", "mute", "", R"({"kind":"ok"})",
       {R"({"op":"set_interjection_kind_stance","item_kind":"task","stance":"muted"})"}, 0,
       "Could not save your preference. This item is still here; try again."},
      {"dismissal refused after a stance", "encourage", R"({"kind":"ok"})", "",
       {R"({"op":"set_interjection_kind_stance","item_kind":"task","stance":"encouraged"})"}, 1,
       "Preference saved. Could not finish this review item; choose Dismiss this item to retry."},
      {"plain dismissal refused", "dismiss", R"({"kind":"ok"})", "", {}, 1, "Could not dismiss this item. Try again."},
  };
  // Each case gets a fresh Review, so replies and requests from one case do not carry into the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Review r(held(2));
    r.rig.daemon.on("set_interjection_kind_stance", c.stance_reply);
    r.rig.daemon.on("record_interjection_outcome", c.dismiss_reply);
    r.open();
    click(button(r.controller, c.button));
    // A stance is sent before any dismissal. If the stance is refused, no dismissal is sent (0).
    // If the stance is saved but the dismissal fails, the message says the preference was kept. A
    // plain dismissal sends no stance at all.
    ASSERT_TRUE(pump_until([&] { return !r.controller.digest_pending(); }));
    EXPECT_EQ(r.rig.daemon.requests_of("set_interjection_kind_stance"), c.stances);
    EXPECT_EQ(r.rig.daemon.requests_of("record_interjection_outcome").size(), c.dismissals);
    EXPECT_EQ(text(r.controller, "feedback"), c.feedback);
    // Hidden feedback marks a finished item, which leaves one of the two items. A failure keeps
    // both and shows the feedback in the flag colour.
    const bool done = c.feedback == "<hidden>";
    EXPECT_EQ(r.controller.digest_items().size(), done ? 1u : 2u);
    // The buttons come back after success and failure alike, so a refused step can be retried.
    EXPECT_TRUE(button(r.controller, "dismiss")->isEnabled());
    if (!done) {
      EXPECT_EQ(r.controller.digest_window()->findChild<InkLabel*>("feedback")->colour(), Ink::Colour::flag);
    }
  }
}

TEST(WeeklyReview, OpenSourcesRecordsNothing) {
  Review r(held(2));
  r.open();
  // "open" hands over item 1 and leaves both the list and the outcome log untouched.
  click(button(r.controller, "open"));
  ASSERT_EQ(r.rig.opened.size(), 1u);
  EXPECT_EQ(r.rig.opened[0].id, 1);
  EXPECT_EQ(r.controller.digest_items().size(), 2u);
  EXPECT_TRUE(r.rig.daemon.requests_of("record_interjection_outcome").empty());
}

TEST(WeeklyReview, ClosingWhileADecisionWaits) {
  Review r(held(2));
  // Holding the outcome reply keeps the dismissal pending while the window is closed.
  r.rig.daemon.hold("record_interjection_outcome");
  r.open();
  click(button(r.controller, "dismiss"));
  ASSERT_TRUE(pump_until([&] { return r.rig.daemon.requests_of("record_interjection_outcome").size() == 1; }));
  // "Check again" while pending does nothing.
  const auto loads = r.rig.daemon.requests_of("interjection_signals").size();
  // A retry while a decision is pending sends no new load.
  r.controller.retry_digest();
  EXPECT_EQ(r.rig.daemon.requests_of("interjection_signals").size(), loads);
  // Closing the window destroys it and clears the pending state; the test waits until the window
  // reads as null.
  r.controller.digest_window()->close();
  ASSERT_TRUE(pump_until([&] { return r.controller.digest_window() == nullptr; }));
  EXPECT_FALSE(r.controller.digest_pending());
  // Once the held reply is released, a fresh signals load follows, but it does not rewrite the
  // review items, which stay at 2.
  r.rig.daemon.release("record_interjection_outcome");
  // The late reply refreshes the signals but changes no review; the next load starts fresh.
  ASSERT_TRUE(pump_until([&] { return r.rig.daemon.requests_of("interjection_signals").size() > loads; }));
  EXPECT_EQ(r.controller.digest_items().size(), 2u);
  // Reopening starts a new load from the snapshot, back at "1 of 2".
  r.open();
  EXPECT_EQ(text(r.controller, "progress"), "1 of 2 held back this week");
}

TEST(WeeklyReview, ThePreview) {
  InterjectionRig rig;
  // With this variable set to "1", start() opens the review by itself and fills it with its own
  // two items. No reply is registered, and the evidence gains a second line.
  vesk_testing::ScopedEnv preview("VESK_DIGEST_PREVIEW", "1");
  auto& controller = rig.make();
  controller.start();
  ASSERT_TRUE(pump_until([&] { return controller.digest_window() != nullptr; }));
  EXPECT_EQ(text(controller, "progress"), "1 of 2 held back this week");
  EXPECT_EQ(text(controller, "title"), "Finish the weekly hold-back review");
  EXPECT_EQ(text(controller, "evidence"),
            "Task \u00B7 4 sources \u00B7 71% relevance\nRelated to Visual Studio Code \u00B7 STATE.md");
}

}  // namespace
}  // namespace vesk_app::interjection
