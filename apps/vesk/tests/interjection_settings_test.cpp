// The interjection settings window: the policy mirror replaced only by a status reply or a
// confirmed save, the controls that snap back, the summary and preference texts, and the four
// maintenance actions.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>

#include "interjection_support.h"
#include "modal_support.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/user_defaults.h"

namespace vesk_app::interjection {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::click;
using vesk_app_test::InterjectionRig;
using vesk_app_test::pump_until;
using vesk_app_test::signals_reply;

// Builds a status reply with the given policy. The daily limit is narrowed to 8 bits and the retry
// minutes to 16 bits. Quiet hours are filled in only when given, so passing std::nullopt leaves
// both hour members absent, which is how the "no quiet hours" cases describe a policy without
// quiet hours.
proto::Response::Status status_with(bool enabled, int daily, int retry, bool reopened, std::optional<int> start,
                                    std::optional<int> end) {
  proto::Response::Status s;
  s.interjections_enabled = enabled;
  s.interjections_daily_limit = static_cast<std::uint8_t>(daily);
  s.interjections_retry_minutes = static_cast<std::uint16_t>(retry);
  s.interjections_reopened = reopened;
  if (start) s.interjections_quiet_start_hour = static_cast<std::uint8_t>(*start);
  if (end) s.interjections_quiet_end_hour = static_cast<std::uint8_t>(*end);
  return s;
}

// Returns nullptr whenever no settings window exists. Callers such as text() dereference the
// result directly, so they must run only while the window is open and holds a child of that object
// name.
template <class T>
T* control(InterjectionController& c, const char* name) {
  return c.settings_window() != nullptr ? c.settings_window()->findChild<T*>(name) : nullptr;
}
QString text(InterjectionController& c, const char* name) { return control<InkLabel>(c, name)->text(); }

// Opens the window and waits for the policy load to end.
void open_settings(InterjectionRig& rig) {
  // Counts the status requests made so far, so that the wait below needs a new one from this
  // opening and is not satisfied by a request an earlier opening left behind.
  const auto before = rig.daemon.requests_of("status").size();
  rig.controller->show_settings();
  // Waits for both a new status request and feedback other than the loading text. The load is over
  // whichever way it ended, success or failure.
  ASSERT_TRUE(pump_until([&] {
    return rig.daemon.requests_of("status").size() > before &&
           text(*rig.controller, "feedback") != QStringLiteral("Loading policy\u2026");
  }));
}

// A policy the user had before: everything different from the defaults.
void store_earlier_policy() {
  // These seven values match the `earlier` mirror in the first test: false, 8, 720, false, true,
  // 21, 6. Every one differs from what a status reply would set, so a stray overwrite shows up in
  // the comparison.
  UserDefaults::set(policy::kEnabledKey, false);
  UserDefaults::set(policy::kDailyKey, 8);
  UserDefaults::set(policy::kRetryKey, 720);
  UserDefaults::set(policy::kReopenedKey, false);
  UserDefaults::set(policy::kQuietKey, true);
  UserDefaults::set(policy::kQuietStartKey, 21);
  UserDefaults::set(policy::kQuietEndKey, 6);
}

// Collects the policy as the controller stores it, read back through the policy functions. The
// defaulted == lets EXPECT_EQ compare all seven values at once.
struct Mirror {
  bool enabled;
  std::int64_t daily, retry;
  bool reopened, quiet;
  int start, end;
  bool operator==(const Mirror&) const = default;
};
// The initializer order must follow the member order of Mirror: enabled, daily, retry, reopened,
// quiet, start, end.
Mirror mirror() {
  return {policy::human_enabled(policy::kEnabledKey), policy::daily_cap(), policy::retry_minutes(),
          policy::human_enabled(policy::kReopenedKey), policy::quiet_enabled(), policy::quiet_start_hour(),
          policy::quiet_end_hour()};
}
// gtest uses this to print a mismatching Mirror. For example, {true, 3, 240, false, true, 23, 7}
// prints as 1/3/240/0/1/23-7.
void PrintTo(const Mirror& m, std::ostream* out) {
  *out << m.enabled << "/" << m.daily << "/" << m.retry << "/" << m.reopened << "/" << m.quiet << "/" << m.start << "-"
       << m.end;
}

// Each case starts from the earlier policy and checks what the status request leaves behind. A
// usable status reply replaces the whole mirror and opens the controls. An error, or a reply of
// another kind, keeps the earlier values, shows flagged feedback and leaves the controls disabled.
TEST(InterjectionSettings, TheMirrorComesOnlyFromAStatusReply) {
  const Mirror earlier{false, 8, 720, false, true, 21, 6};
  struct Case {
    const char* name;
    std::function<void(vesk_app_test::ScriptedDaemon&)> script;
    bool loaded;
    Mirror after;
    QString feedback;
    QString quiet_title;
  } cases[] = {
      {"full policy", [](auto& d) { d.answer("status", status_with(true, 3, 240, false, 23, 7)); }, true,
       {true, 3, 240, false, true, 23, 7}, "Policy loaded.", "Quiet hours \u00B7 23:00\u201307:00 (local time)"},
      {"no quiet hours", [](auto& d) { d.answer("status", status_with(true, 2, 60, true, std::nullopt, std::nullopt)); },
       true, {true, 2, 60, true, false, 22, 8}, "Policy loaded.", "Quiet hours \u00B7 22:00\u201308:00 (local time)"},
      {"error reply", [](auto& d) { d.fail("status"); }, false, earlier,
       "Could not load policy. Showing last known values; refresh to retry.",
       "Quiet hours \u00B7 21:00\u201306:00 (local time)"},
      // A reply of another kind carries no policy: its absent members must not become defaults.
      {"not a status reply", [](auto& d) { d.on("status", R"({"kind":"ok"})"); }, false, earlier,
       "Could not load policy. Showing last known values; refresh to retry.",
       "Quiet hours \u00B7 21:00\u201306:00 (local time)"},
  };
  // Each case gets a fresh rig, and with it a fresh home and defaults. store_earlier_policy runs
  // after the rig exists so that it writes into this case's defaults. The script is set before
  // make() and open_settings(), because the status request is answered from it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    store_earlier_policy();
    c.script(rig.daemon);
    auto& controller = rig.make();
    open_settings(rig);
    EXPECT_EQ(controller.policy_loaded(), c.loaded);
    EXPECT_EQ(mirror(), c.after);
    EXPECT_EQ(text(controller, "feedback"), c.feedback);
    // The feedback colour follows the outcome: text2 after a load, flag after a failure.
    EXPECT_EQ(control<InkLabel>(controller, "feedback")->colour(), c.loaded ? Ink::Colour::text2 : Ink::Colour::flag);
    EXPECT_EQ(control<QCheckBox>(controller, "quiet")->text(), c.quiet_title);
    // The combo texts come from the expected mirror. A daily limit of 3 reads "3 reminders", and
    // retry 240 reads "240 minutes".
    EXPECT_EQ(control<QComboBox>(controller, "daily")->currentText(), QString::number(c.after.daily) + " reminders");
    EXPECT_EQ(control<QComboBox>(controller, "retry")->currentText(), QString::number(c.after.retry) + " minutes");
    for (const char* name : {"enabled", "quiet", "reopened"})
      EXPECT_EQ(control<QCheckBox>(controller, name)->isEnabled(), c.loaded) << name;
    EXPECT_EQ(control<QComboBox>(controller, "daily")->isEnabled(), c.loaded);
  }
}

// The offered daily choices are 0, 1, 2, 4 and 8. A loaded limit of 3 is not among them, so it is
// appended after the last choice rather than sorted into place, and then selected.
TEST(InterjectionSettings, ALoadedDailyLimitOutsideTheChoicesIsAdded) {
  InterjectionRig rig;
  rig.daemon.answer("status", status_with(true, 3, 60, true, std::nullopt, std::nullopt));
  auto& controller = rig.make();
  open_settings(rig);
  auto* daily = control<QComboBox>(controller, "daily");
  QStringList items;
  for (int i = 0; i < daily->count(); ++i) items << daily->itemText(i);
  EXPECT_EQ(items, (QStringList{"0 reminders", "1 reminders", "2 reminders", "4 reminders", "8 reminders", "3 reminders"}));
  EXPECT_EQ(daily->currentText(), "3 reminders");
}

// Every case loads the policy enabled, 2 a day, retry 60, reopened on, quiet 23–7. It then makes
// one change and expects exactly one set_delivery_policy request. The mirror changes only when
// that request is confirmed.
TEST(InterjectionSettings, Saving) {
  struct Case {
    const char* name;
    std::function<void(InterjectionController&)> change;
    std::string reply;  // "" for an error reply
    std::string sent;
    Mirror after;
    QString feedback;
  } cases[] = {
      {"switching quiet hours off keeps the hours", [](auto& c) { click(control<QCheckBox>(c, "quiet")); },
       R"({"kind":"ok"})",
       // The daemon reads the hours that were left out as null.
       R"({"op":"set_delivery_policy","human_enabled":true,"daily_limit":2,"retry_minutes":60,"reopened_enabled":true,"quiet_start_hour":null,"quiet_end_hour":null})",
       {true, 2, 60, true, false, 23, 7}, "Policy saved."},
      {"a new daily limit", [](auto& c) {
         // The test picks "8 reminders" and then calls settings_cycle_daily_limit, and the
         // expected request carries daily_limit 8.
         auto* daily = control<QComboBox>(c, "daily");
         daily->setCurrentIndex(daily->findText("8 reminders"));
         c.settings_cycle_daily_limit();
       },
       R"({"kind":"ok"})",
       R"({"op":"set_delivery_policy","human_enabled":true,"daily_limit":8,"retry_minutes":60,"reopened_enabled":true,"quiet_start_hour":23,"quiet_end_hour":7})",
       {true, 8, 60, true, true, 23, 7}, "Policy saved."},
      {"not confirmed", [](auto& c) { click(control<QCheckBox>(c, "enabled")); }, "",
       R"({"op":"set_delivery_policy","human_enabled":false,"daily_limit":2,"retry_minutes":60,"reopened_enabled":true,"quiet_start_hour":23,"quiet_end_hour":7})",
       {true, 2, 60, true, true, 23, 7},
       "Save was not confirmed. Showing last confirmed values; refresh before retrying."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    rig.daemon.answer("status", status_with(true, 2, 60, true, 23, 7));
    // An empty reply string scripts an error reply for the save.
    rig.daemon.on("set_delivery_policy", c.reply);
    auto& controller = rig.make();
    open_settings(rig);
    c.change(controller);
    // Waits until the save has been answered, or has failed, before reading the mirror.
    ASSERT_TRUE(pump_until([&] { return !controller.settings_pending(); }));
    // The request log must hold exactly the one expected JSON line, compared as text, member order
    // included.
    EXPECT_EQ(rig.daemon.requests_of("set_delivery_policy"), (std::vector<std::string>{c.sent}));
    EXPECT_EQ(mirror(), c.after);
    EXPECT_EQ(text(controller, "feedback"), c.feedback);
    // An unconfirmed save leaves the controls shut until a refresh loads the policy again.
    const bool confirmed = !c.reply.empty();
    // After the refused save in "not confirmed", the enabled box is shut, and it shows the old
    // value true even though the click asked for false.
    EXPECT_EQ(control<QCheckBox>(controller, "enabled")->isEnabled(), confirmed);
    EXPECT_EQ(control<QCheckBox>(controller, "enabled")->isChecked(), c.after.enabled);
  }
}

// The status load fails, so every control starts disabled. Enabling the box by hand lets the click
// land. The box then returns to checked and disabled, and no save request goes out.
TEST(InterjectionSettings, ChangesBeforeALoadSnapBackAndSendNothing) {
  InterjectionRig rig;
  rig.daemon.fail("status");
  auto& controller = rig.make();
  open_settings(rig);
  auto* enabled = control<QCheckBox>(controller, "enabled");
  enabled->setEnabled(true);  // as if the click got through
  click(enabled);
  EXPECT_TRUE(enabled->isChecked());
  EXPECT_FALSE(enabled->isEnabled());
  EXPECT_TRUE(rig.daemon.requests_of("set_delivery_policy").empty());
}

// With no hours in the status reply, switching quiet hours on sends 22 and 8. This is the same
// pair that "no quiet hours" reads back.
TEST(InterjectionSettings, QuietHoursSwitchedOnWithNoneStoredSend22To8) {
  InterjectionRig rig;
  rig.daemon.answer("status", status_with(true, 2, 60, true, std::nullopt, std::nullopt));
  auto& controller = rig.make();
  open_settings(rig);
  click(control<QCheckBox>(controller, "quiet"));
  ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("set_delivery_policy").size() == 1; }));
  EXPECT_NE(rig.daemon.requests_of("set_delivery_policy")[0].find(R"("quiet_start_hour":22,"quiet_end_hour":8)"),
            std::string::npos);
}

// The summary's opened rate comes from the counts. Shown 10 with opened 2 gives 20%, shown 4 with
// opened 0 gives 0%, and no counts reads "new". The muted kind open_question is shown as
// "unresolved question".
TEST(InterjectionSettings, SummaryAndPreferences) {
  struct Case {
    std::string snapshot;
    QString summary;
    QString preferences;
  } cases[] = {
      {signals_reply(), "0 of 2 shown today  \u00B7  new opened  \u00B7  74% base gate",
       "Muted kinds \u00B7 none\nEncouraged kinds \u00B7 none\nHeld for review \u00B7 0  \u00B7  Cooldowns \u00B7 1\n"},
      {signals_reply(1, R"([["shown",10],["opened",2]])", R"([["task","muted"],["open_question","muted"],["decision","encouraged"]])",
                     R"([{"node_id":1,"item_kind":"task","label":"One","at_ms":1},{"node_id":2,"item_kind":"task","at_ms":1}])"),
       "1 of 2 shown today  \u00B7  20% opened  \u00B7  82% base gate",
       "Muted kinds \u00B7 unresolved question, task\nEncouraged kinds \u00B7 decision\nHeld for review \u00B7 1  \u00B7  "
       "Cooldowns \u00B7 1\n"},
      {signals_reply(0, R"([["shown",4],["opened",0]])"), "0 of 2 shown today  \u00B7  0% opened  \u00B7  74% base gate",
       "Muted kinds \u00B7 none\nEncouraged kinds \u00B7 none\nHeld for review \u00B7 0  \u00B7  Cooldowns \u00B7 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snapshot);
    InterjectionRig rig;
    // Takes the time from the rig's clock, which is the clock the controller is given, so the
    // cooldown timestamps below are ages relative to its now.
    const double now = static_cast<double>(rig.now.toSecsSinceEpoch());
    // One cooldown is 1 day old and the other 9 days old. Only the first falls within 7 days,
    // which is why every case reads "Cooldowns · 1".
    UserDefaults::set(policy::kRecentKey, QJsonObject{{"1:task", now - 86400}, {"2:task", now - 9 * 86400}});
    auto& controller = rig.make();
    // The signals are loaded before the window opens, so the summary and preference texts are
    // built from this snapshot.
    rig.load_signals(c.snapshot);
    open_settings(rig);
    EXPECT_EQ(text(controller, "summary"), c.summary);
    EXPECT_EQ(text(controller, "preferences"), c.preferences);
    EXPECT_EQ(text(controller, "reason"), "No interjection decision recorded yet.");
  }
}

// No signals snapshot is loaded here, so nothing is muted. Reset today is clicked twice, and each
// click adds 2 to extra_today.
TEST(InterjectionSettings, MaintenanceActions) {
  InterjectionRig rig;
  rig.daemon.answer("status", status_with(true, 2, 60, true, std::nullopt, std::nullopt));
  auto& controller = rig.make();
  open_settings(rig);
  // Unmuting with nothing muted asks nothing.
  click(control<InkButton>(controller, "unmute"));
  EXPECT_EQ(text(controller, "feedback"), "No reminder kinds are muted.");
  EXPECT_TRUE(rig.daemon.requests_of("set_interjection_kind_stance").empty());
  // Another daily quota, twice, whatever the daemon says.
  click(control<InkButton>(controller, "reset_today"));
  click(control<InkButton>(controller, "reset_today"));
  EXPECT_EQ(controller.extra_today(), 4);
  EXPECT_EQ(text(controller, "reason"), "Settings changed \u00B7 today's cap was raised by 2");
  // Clearing the cooldowns.
  UserDefaults::set(policy::kRecentKey, QJsonObject{{"1:task", static_cast<double>(rig.now.toSecsSinceEpoch())}});
  click(control<InkButton>(controller, "clear_cooldowns"));
  // Clearing removes the recent key entirely rather than storing an empty object.
  EXPECT_TRUE(UserDefaults::value(policy::kRecentKey).isUndefined());
  EXPECT_EQ(text(controller, "reason"), "Settings changed \u00B7 all 7-day cooldowns were cleared");
}

// Two kinds are muted, task and decision, so Unmute all sends one stance request for each kind,
// answered in order by the case's replies. Reset sends a single request. A decision line is
// recorded only when every request is confirmed.
TEST(InterjectionSettings, UnmutingAndResetting) {
  struct Case {
    const char* name;
    const char* button;
    std::vector<std::string> replies;  // per request, in order; "" for an error reply
    QString feedback;
    std::optional<QString> decision;
  } cases[] = {
      {"unmute confirmed", "unmute", {R"({"kind":"ok"})", R"({"kind":"ok"})"}, "Muted kinds restored.",
       "Settings changed \u00B7 all muted kinds were restored"},
      {"unmute half confirmed", "unmute", {R"({"kind":"ok"})", ""},
       "Some changes were not confirmed. Refresh and retry Unmute all.", std::nullopt},
      {"reset confirmed", "reset_learning", {R"({"kind":"ok"})"}, "Learned gates and adoption history reset.",
       "Settings changed \u00B7 learned gates and adoption history were reset"},
      {"reset refused", "reset_learning", {""}, "Reset was not confirmed. Try again.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterjectionRig rig;
    auto& controller = rig.make();
    rig.load_signals(signals_reply(0, "[]", R"([["task","muted"],["decision","muted"]])"));
    // The request name follows the button, so the scripted replies and the counts below refer to
    // the right request.
    const std::string op = std::string(c.button) == "unmute" ? "set_interjection_kind_stance" : "reset_interjection_learning";
    rig.daemon.on(op, c.replies);
    open_settings(rig);
    // Counts the signals requests before the click, so the final wait proves a reload that the
    // action itself caused.
    const auto signals_before = rig.daemon.requests_of("interjection_signals").size();
    click(control<InkButton>(controller, c.button));
    // The pending state is already set on the click, before any event is processed.
    EXPECT_TRUE(controller.settings_pending());
    ASSERT_TRUE(pump_until([&] { return !controller.settings_pending(); }));
    EXPECT_EQ(text(controller, "feedback"), c.feedback);
    EXPECT_EQ(rig.decision(), c.decision);
    // Unmute all sends both requests even when the second one fails, so the count equals the
    // number of replies.
    EXPECT_EQ(rig.daemon.requests_of(op).size(), c.replies.size());
    if (op == "set_interjection_kind_stance") {
      // No stance clears the kind's stance (the daemon reads the missing member as null).
      for (const std::string& line : rig.daemon.requests_of(op)) EXPECT_NE(line.find("\"stance\":null"), std::string::npos) << line;
    }
    // The signals are loaded again either way.
    EXPECT_TRUE(pump_until([&] { return rig.daemon.requests_of("interjection_signals").size() > signals_before; }));
  }
}

// The save reply is held while the window closes. Once released, the answer still updates the
// mirror: reopened, on before the click, ends up off with no window open.
TEST(InterjectionSettings, ClosingDropsTheWindowAndALateSaveStillLands) {
  InterjectionRig rig;
  rig.daemon.answer("status", status_with(true, 2, 60, true, std::nullopt, std::nullopt));
  rig.daemon.hold("set_delivery_policy");
  auto& controller = rig.make();
  open_settings(rig);
  click(control<QCheckBox>(controller, "reopened"));
  ASSERT_TRUE(pump_until([&] { return rig.daemon.requests_of("set_delivery_policy").size() == 1; }));
  controller.settings_window()->close();
  // Closing releases the window, and settings_window() reports nullptr once that has been
  // processed.
  EXPECT_TRUE(pump_until([&] { return controller.settings_window() == nullptr; }));
  rig.daemon.release("set_delivery_policy");
  ASSERT_TRUE(pump_until([&] { return !controller.settings_pending(); }));
  EXPECT_FALSE(policy::human_enabled(policy::kReopenedKey));
}

}  // namespace
}  // namespace vesk_app::interjection
