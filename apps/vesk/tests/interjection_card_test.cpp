// The interjection card: what it says under each accounting, how it counts and reports, its
// buttons, the auto-close (a replaced card's timer never closes the newer one), muting, the
// preview and Presentation Mode.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>
#include <algorithm>

#include "interjection_support.h"
#include "modal_support.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/user_defaults.h"

namespace vesk_app::interjection {
namespace {

using vesk_app_test::click;
using vesk_app_test::InterjectionRig;
using vesk_app_test::pump_until;
using vesk_app_test::signals_reply;

// Shows interjection cards through an InterjectionRig and checks the card's labels, the records it
// sends to the scripted daemon, and the records it keeps in UserDefaults. Each card comes from a
// Candidate built by item, which fixes the label, relevance 0.86 and context while varying id,
// kind, package and sources. The Accounting passed to show decides whether the card counts toward
// the day, writes a decision line and records adoption. Daemon requests go out asynchronously, so
// the tests wait for them with pump_until, and outcome builds the exact record_human_outcome line
// that a card with a package sends for shown, opened, dismissed, auto_closed or muted.
Candidate item(std::int64_t id, const QString& kind, std::optional<QString> package = std::nullopt,
               std::int64_t sources = 4) {
  return {id, "Ship the socket fix", kind, sources, 0.86, "Code \u00B7 STATE.md", std::move(package)};
}

QString text_of(QWidget* card, const char* name) {
  auto* label = card != nullptr ? card->findChild<InkLabel*>(name) : nullptr;
  return label != nullptr && !label->isHidden() ? label->text() : QStringLiteral("<none>");
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The line is built byte for byte, so comparing against it also checks the key order.
std::string outcome(const char* package, const char* what) {
  return std::string(R"({"op":"record_human_outcome","package_id":")") + package + R"(","outcome":")" + what + R"("})";
}

// Accounting none is not counted, so its metrics read 0 of 2 today and it writes no decision;
// search_card counts, states its relevance against the gate and records adoption; semantic_card
// counts but shows only the daily count and a review text.
TEST(InterjectionCard, AccountingTable) {
  struct Case {
    Accounting accounting;
    bool counts;
    bool records_adoption;
    QString decision;
    QString evidence;
    QString metrics;
  } cases[] = {
      {Accounting::none, false, false, "<none>", "4 sources behind this task.",
       "0 of 2 today \u00B7 86% relevance \u00B7 No open history yet"},
      {Accounting::search_card, true, true, "Spoke \u00B7 86 relevance cleared the 74 gate", "4 sources behind this task.",
       "1 of 2 today \u00B7 86% relevance \u00B7 No open history yet"},
      {Accounting::semantic_card, true, false, "Spoke \u00B7 a reopened task came back",
       "Review the evidence behind this reopened item.", "1 of 2 today"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.accounting));
    InterjectionRig rig;
    auto& controller = rig.make();
    controller.show(item(42, "task", "pkg-1"), c.accounting);
    QWidget* card = controller.panel();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(text_of(card, "heading"), "VESK \u00B7 TASK");
    EXPECT_EQ(text_of(card, "label"), "Ship the socket fix");
    EXPECT_EQ(text_of(card, "context"), "Related to Code \u00B7 STATE.md");
    EXPECT_EQ(text_of(card, "evidence"), c.evidence);
    EXPECT_EQ(text_of(card, "metrics"), c.metrics);
    EXPECT_EQ(rig.decision().value_or("<none>"), c.decision);
    EXPECT_EQ(controller.signals_snapshot().shown_today, c.counts ? 1 : 0);
    // Only a counted card goes into the recent record that the cooldown reads.
    EXPECT_EQ(controller.was_recently_shown(item(42, "task")), c.counts);
    // Every card with a package reports that it was shown.
    ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-1", "shown")); }));
    // Open closes the card and hands the candidate to the rig's opened list.
    click(card->findChild<InkButton*>("open"));
    EXPECT_EQ(controller.panel(), nullptr);
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0].id, 42);
    ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-1", "opened")); }));
    std::vector<std::string> adoption;
    // Only search_card sends adoption records, one for shown and one for opened, each with the
    // candidate's id, kind, 0.86 confidence and 4 sources.
    if (c.records_adoption) {
      ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("record_interjection_outcome").size() == 2; }));
      adoption = {R"({"op":"record_interjection_outcome","node_id":42,"item_kind":"task","outcome":"shown","confidence":0.86,"sources":4})",
                  R"({"op":"record_interjection_outcome","node_id":42,"item_kind":"task","outcome":"opened","confidence":0.86,"sources":4})"};
    }
    // Every other accounting must send none, so an empty list is expected for them.
    EXPECT_EQ(rig.daemon.requests_of("record_interjection_outcome"), adoption);
  }
}

TEST(InterjectionCard, TheCardNeverTakesTheFocusAndSitsTopRight) {
  InterjectionRig rig;
  auto& controller = rig.make();
  controller.show(item(1, "decision"), Accounting::search_card);
  QWidget* card = controller.panel();
  ASSERT_NE(card, nullptr);
  // The card is a frameless tool window that neither takes focus nor activates when shown, so
  // focus stays where it was.
  EXPECT_TRUE(card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(card->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(card->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(card->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(card->width(), 390);
  const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
  // It is 390 wide and sits 18 pixels in from the top-right corner of the primary screen's
  // available area.
  EXPECT_EQ(card->geometry().right(), visible.right() - 18);
  EXPECT_EQ(card->geometry().top(), visible.top() + 18);
}

TEST(InterjectionCard, LeftAloneItClosesItselfAndReportsIt) {
  InterjectionRig rig;
  // A 100 ms auto-close lets the timer run out within the test.
  auto& controller = rig.make({.auto_close = std::chrono::milliseconds(100)});
  controller.show(item(1, "task", "pkg-a"), Accounting::semantic_card);
  ASSERT_TRUE(pump_until([&] { return controller.panel() == nullptr; }));
  EXPECT_FALSE(controller.current());
  ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-a", "auto_closed")); }));
  // A card answered before its time cancels its close: "Not now" reports a dismissal only.
  controller.show(item(2, "task", "pkg-b"), Accounting::semantic_card);
  EXPECT_TRUE(controller.auto_close_armed());
  click(controller.panel()->findChild<InkButton*>("later"));
  EXPECT_FALSE(controller.auto_close_armed());
  EXPECT_EQ(controller.panel(), nullptr);
  ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-b", "dismissed")); }));
}

TEST(InterjectionCard, AReplacedCardsTimerNeverClosesTheNewerCard) {
  InterjectionRig rig;
  auto& controller = rig.make({.auto_close = std::chrono::milliseconds(300)});
  controller.show(item(1, "task", "pkg-old"), Accounting::semantic_card);
  // Showing a second card at once replaces the first; only the newer card's timer may close the
  // panel.
  controller.show(item(2, "task", "pkg-new"), Accounting::semantic_card);
  ASSERT_TRUE(pump_until([&] { return controller.panel() == nullptr; }));
  ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-new", "auto_closed")); }));
  // The replaced card's timer leaves no auto_closed record for the old package.
  EXPECT_FALSE(has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-old", "auto_closed")));
}

TEST(InterjectionCard, MutingTheKind) {
  struct Case {
    const char* name;
    std::string reply;  // "" for an error reply
    bool closes;
  } cases[] = {{"confirmed", R"({"kind":"ok"})", true}, {"refused", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    auto& controller = rig.make();
    // The stance reply is set and then held, so the card can be checked while its request waits.
    rig.daemon.on("set_interjection_kind_stance", c.reply);
    rig.daemon.hold("set_interjection_kind_stance");
    controller.show(item(7, "decision", "pkg-7"), Accounting::search_card);
    auto* mute = controller.panel()->findChild<InkButton*>("mute");
    controller.mute_clicked();
    controller.mute_clicked();  // a second press while the first waits sends nothing
    // Pressing mute disarms the auto-close, disables the button and shows a saving text until the
    // reply comes.
    EXPECT_FALSE(controller.auto_close_armed());
    EXPECT_FALSE(mute->isEnabled());
    EXPECT_EQ(text_of(controller.panel(), "feedback"), "Saving preference\u2026");
    ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("set_interjection_kind_stance").size() == 1; }));
    rig.daemon.release("set_interjection_kind_stance");
    // Releasing lets the reply through; mute_pending clears on success and on failure alike.
    ASSERT_TRUE(pump_until([&] { return !controller.mute_pending(); }));
    // Two presses still made a single request, which names the card's kind.
    EXPECT_EQ(rig.daemon.requests_of("set_interjection_kind_stance"),
              (std::vector<std::string>{R"({"op":"set_interjection_kind_stance","item_kind":"decision","stance":"muted"})"}));
    // A confirmed mute closes the card and reports muted; a refused one keeps the card, enables
    // mute again and shows the failure in the flag colour.
    if (c.closes) {
      EXPECT_EQ(controller.panel(), nullptr);
      ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-7", "muted")); }));
    } else {
      ASSERT_NE(controller.panel(), nullptr);
      EXPECT_TRUE(mute->isEnabled());
      EXPECT_EQ(text_of(controller.panel(), "feedback"),
                "Could not save this preference. Try again; this kind is not muted yet.");
      EXPECT_EQ(controller.panel()->findChild<InkLabel*>("feedback")->colour(), Ink::Colour::flag);
      EXPECT_FALSE(has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-7", "muted")));
    }
  }
}

TEST(InterjectionCard, AMuteReplyForAReplacedCardChangesNothingOnScreen) {
  InterjectionRig rig;
  auto& controller = rig.make();
  // The mute request is held until a newer card has replaced the muted one.
  rig.daemon.hold("set_interjection_kind_stance");
  rig.daemon.on("set_interjection_kind_stance", R"({"kind":"ok"})");
  controller.show(item(7, "decision", "pkg-7"), Accounting::search_card);
  controller.mute_clicked();
  ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("set_interjection_kind_stance").size() == 1; }));
  controller.show(item(8, "task"), Accounting::semantic_card);
  QWidget* newer = controller.panel();
  rig.daemon.release("set_interjection_kind_stance");
  // The confirmed mute is still reported for its own card, but the newer card stays.
  ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-7", "muted")); }));
  EXPECT_EQ(controller.panel(), newer);
  EXPECT_EQ(controller.current()->id, 8);
}

TEST(InterjectionCard, ThePreview) {
  InterjectionRig rig;
  // With the preview variable set, start shows a fixed sample open question instead of running a
  // cycle.
  vesk_testing::ScopedEnv preview("VESK_INTERJECTION_PREVIEW", "1");
  auto& controller = rig.make();
  controller.start();
  QWidget* card = controller.panel();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(text_of(card, "heading"), "VESK \u00B7 OPEN QUESTION");
  EXPECT_EQ(text_of(card, "label"), "Confirm whether the production proxy keeps quota after restart");
  EXPECT_EQ(text_of(card, "context"), "Related to services/vesk-proxy");
  EXPECT_EQ(text_of(card, "evidence"), "4 sources behind this unresolved question.");
  EXPECT_EQ(text_of(card, "metrics"), "1 of 2 today \u00B7 86% relevance \u00B7 No open history yet");
  EXPECT_EQ(text_of(card, "feedback"), "<none>");
  // Muting the preview changes nothing and says so in the text2 colour, not the flag colour.
  click(card->findChild<InkButton*>("mute"));
  EXPECT_EQ(text_of(card, "feedback"), "Preview only. No preference was changed.");
  EXPECT_EQ(card->findChild<InkLabel*>("feedback")->colour(), Ink::Colour::text2);
  // The card stays until a button closes it, and nothing was asked of the daemon for it.
  EXPECT_FALSE(controller.auto_close_armed());
  EXPECT_EQ(controller.panel(), card);
  EXPECT_TRUE(rig.daemon.requests_of("set_interjection_kind_stance").empty());
  // The preview is not counted and writes no decision.
  EXPECT_EQ(controller.signals_snapshot().shown_today, 0);
  EXPECT_EQ(rig.decision(), std::nullopt);
}

TEST(InterjectionCard, PresentationModeShowsNothingAndClosesTheCard) {
  InterjectionRig rig;
  auto& controller = rig.make();
  controller.show(item(1, "task", "pkg-1"), Accounting::search_card);
  ASSERT_NE(controller.panel(), nullptr);
  // Suppressing for Presentation Mode closes a card already on screen.
  controller.suppress_for_presentation();
  EXPECT_EQ(controller.panel(), nullptr);
  // The recent record and last decision are cleared, so the checks below show what the suppressed
  // show wrote, which is nothing.
  UserDefaults::remove(policy::kRecentKey);
  UserDefaults::remove(policy::kLastDecisionKey);
  PresentationMode::shared().set_enabled(true);
  // Shown while Presentation Mode is on, the card never appears; shown_today stays at the first
  // card's 1.
  controller.show(item(2, "task", "pkg-2"), Accounting::search_card);
  PresentationMode::shared().set_enabled(false);
  EXPECT_EQ(controller.panel(), nullptr);
  EXPECT_EQ(controller.signals_snapshot().shown_today, 1);
  EXPECT_FALSE(controller.was_recently_shown(item(2, "task")));
  EXPECT_EQ(rig.decision(), std::nullopt);
  // Only the first card's records went out.
  controller.show(item(3, "task", "pkg-3"), Accounting::none);
  ASSERT_TRUE(pump_until([&] { return has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-3", "shown")); }));
  EXPECT_FALSE(has(rig.daemon.requests_of("record_human_outcome"), outcome("pkg-2", "shown")));
}

TEST(InterjectionCard, CooldownRecordsArePrunedWhenACardIsShown) {
  InterjectionRig rig;
  const double now = static_cast<double>(rig.now.toSecsSinceEpoch());
  // Keys are id:kind and values are seconds since the epoch; item 1 was shown eight days ago and
  // item 2 six days ago.
  UserDefaults::set(policy::kRecentKey, QJsonObject{{"1:task", now - 8 * 86400}, {"2:task", now - 6 * 86400}});
  auto& controller = rig.make();
  // Eight days is past the cooldown and six is within it, and the same id under another kind does
  // not match.
  EXPECT_FALSE(controller.was_recently_shown(item(1, "task")));
  EXPECT_TRUE(controller.was_recently_shown(item(2, "task")));
  EXPECT_FALSE(controller.was_recently_shown(item(2, "decision")));
  // Showing a counted card prunes the expired entry and stamps the new key with the rig's current
  // time.
  controller.show(item(3, "task"), Accounting::semantic_card);
  const QJsonObject kept = UserDefaults::value(policy::kRecentKey).toObject();
  EXPECT_EQ(kept.keys(), (QStringList{"2:task", "3:task"}));
  EXPECT_EQ(kept.value("3:task").toDouble(), now);
  // One entry of another type spoils the whole record.
  UserDefaults::set(policy::kRecentKey, QJsonObject{{"2:task", now}, {"4:task", "soon"}});
  EXPECT_FALSE(controller.was_recently_shown(item(2, "task")));
}

}  // namespace
}  // namespace vesk_app::interjection
