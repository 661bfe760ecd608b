// Onboarding: the pages and the steps it keeps, the agent list, readiness, the tier choices it
// sends, and finishing only on "ok".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "modal_support.h"
#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/onboarding_window.h"
#include "vesk_app/user_defaults.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::click;
using vesk_app_test::pump_until;

// Every text the page shows, in order, joined with " | ".
std::string page_texts(const OnboardingWindow& w) {
  // Labels with empty text are skipped, but every button is listed in brackets, check boxes
  // included, since they are QAbstractButtons too. That is why the readiness test only searches
  // for a substring: the tier boxes add their own bracketed texts after the rows.
  QStringList texts;
  for (QWidget* child : w.page()->findChildren<QWidget*>()) {
    if (auto* l = qobject_cast<QLabel*>(child); l != nullptr && !l->text().isEmpty()) texts << l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(child)) texts << "[" + b->text() + "]";
  }
  return texts.join(" | ").toStdString();
}

// Finds the first button on the current page whose text matches exactly. It returns nullptr when
// there is none, which the failure cases use to prove that no "Copy setup command" button was
// built.
QAbstractButton* page_button(const OnboardingWindow& w, const QString& text) {
  for (auto* b : w.page()->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Only the two permissions are set; every other field of the status keeps its default. The Status
// value becomes a Response by the implicit conversion at the return.
proto::Response status_reply(bool screen, bool accessibility) {
  proto::Response::Status s;
  s.screen_recording = screen;
  s.accessibility = accessibility;
  return s;
}

// Wraps the given agent rows in a Connections reply. In each row the trailing string is the setup
// command that "Copy setup command" puts on the clipboard.
proto::Response connections(std::vector<proto::CliStatus> clis) {
  proto::Response::Connections c;
  c.clis = std::move(clis);
  return c;
}

class OnboardingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
    // The usual answers: both permissions granted, and four agents. Of these, only Claude Code
    // (connected) and Codex (installed, with a command) appear on the agents page. Tests call
    // SetUp again to bring these answers back after scripting failures.
    daemon.answer("status", status_reply(true, true));
    daemon.answer("connections", connections({{"Claude Code", true, true, ""},
                                              {"Cursor", true, false, ""},
                                              {"Codex", true, false, "'/opt/vesk/vesk-daemon' install --apply --agent codex"},
                                              {"Gemini CLI", false, false, ""}}));
  }
  // Each call builds a fresh window on the same client, daemon and kept defaults. The launcher
  // records "program args" and reports success, so nothing is really started. The two callbacks
  // count finishes and openings of Ask.
  std::unique_ptr<OnboardingWindow> window() {
    auto w = std::make_unique<OnboardingWindow>(client, [this](const QString& program, const QStringList& args) {
      launched.push_back((program + " " + args.join(' ')).toStdString());
      return true;
    });
    w->on_finished = [this] { ++finished; };
    w->on_open_ask = [this] { ++opened_ask; };
    return w;
  }
  // Waits until the page shows what the daemon said (the button is no longer "Checking Vesk…").
  static bool settled(const OnboardingWindow& w) {
    // Both conditions must hold at once: the continue button has left its checking text and the
    // connection load is no longer in progress. It returns false if pump_until gives up, which the
    // callers assert on.
    return pump_until([&] {
      return w.continue_button()->text() != "Checking Vesk\u2026" &&
             w.connection_load() != OnboardingWindow::ConnectionLoad::loading;
    });
  }

  // Members are constructed in declaration order. The temporary home and the environment change
  // therefore exist before the daemon and client, and they are destroyed after them.
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  vesk_app_test::ScriptedDaemon daemon;
  // Declared after the daemon, so the client is constructed after it and destroyed before it.
  DaemonClient client;
  std::vector<std::string> launched;
  int finished = 0;
  int opened_ask = 0;
};

// Steps 5 and 6 are reopened from the kept value. A kept 7 (the closing page) or an unknown 3
// falls back to the welcome page, and preview mode ignores the kept step altogether. For example,
// a kept 5 opens on "2 OF 3".
TEST_F(OnboardingWindowTest, OpensOnTheKeptStepOrTheWelcome) {
  struct Case {
    std::optional<int> kept;
    bool preview;
    int opens_on;
    const char* progress;
  } cases[] = {
      {std::nullopt, false, 0, "1 OF 3"}, {5, false, 5, "2 OF 3"}, {6, false, 6, "3 OF 3"},
      {7, false, 0, "1 OF 3"},            {3, false, 0, "1 OF 3"}, {6, true, 0, "1 OF 3"},
  };
  for (const Case& c : cases) {
    // Nothing is written for the first case, which runs before any step has been kept, so the
    // window opens with no value. Later cases overwrite the value left by the case before them.
    if (c.kept) {
      ASSERT_TRUE(UserDefaults::set(OnboardingWindow::kStepKey, *c.kept));
    }
    auto w = window();
    w->show(c.preview);
    EXPECT_EQ(w->step(), c.opens_on) << c.kept.value_or(-1);
    EXPECT_EQ(w->progress_label()->text(), c.progress);
    // Back is shown everywhere except the welcome page.
    EXPECT_EQ(w->back_button()->isVisible(), c.opens_on != 0);
  }
}

// A new user goes through every page with the mouse alone; the tier boxes decide what is sent.
TEST_F(OnboardingWindowTest, MouseAloneThroughEveryPageSendsTheChosenTiers) {
  auto w = window();
  w->show(false);
  ASSERT_TRUE(settled(*w));
  EXPECT_EQ(page_texts(*w), "Your work, connected. | Vesk remembers context across your apps and AI agents. | "
                            "1 | Ask about your work | Find what you discussed, decided, or left unfinished. | "
                            "2 | Give your agents context | Carry useful context into the next session. | "
                            "3 | Get a timely heads-up | Surface relevant context while you work.");

  // Continue on the welcome page goes straight to step 5 and keeps 5 right away, before the agents
  // page has settled.
  click(w->continue_button());
  EXPECT_EQ(w->step(), 5);
  EXPECT_EQ(UserDefaults::number(OnboardingWindow::kStepKey), 5);
  ASSERT_TRUE(settled(*w));
  // Only the two agents Vesk speaks to; Codex needs its command, which the button copies.
  EXPECT_EQ(page_texts(*w),
            "Connect your agents. | Bring past sessions forward and share context with new ones. | "
            "Claude Code   \u00B7   connected | Codex   \u00B7   installed \u00B7 not connected | [Copy setup command] | "
            "Run a copied command in a terminal, then return and Check again. Existing configuration is backed up by "
            "Vesk\u2019s installer before it writes. | [Check again]");
  auto* copy = page_button(*w, "Copy setup command");
  EXPECT_EQ(copy->property("tag").toInt(), 2);  // the row's position, though the first row has no button
  click(copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "'/opt/vesk/vesk-daemon' install --apply --agent codex");
  EXPECT_EQ(copy->text(), "Copied");
  EXPECT_TRUE(w->continue_button()->isEnabled());

  // With Claude Code connected, continue stays enabled and leads to the readiness page, step 6.
  // There, both granted permissions turn the button into "Start Vesk".
  click(w->continue_button());
  EXPECT_EQ(w->step(), 6);
  ASSERT_TRUE(settled(*w));
  EXPECT_EQ(w->continue_button()->text(), "Start Vesk");
  EXPECT_TRUE(w->continue_button()->isEnabled());
  const std::string readiness = page_texts(*w);
  EXPECT_NE(readiness.find("Background service | running | Screen Recording | allowed | [Allow recording] | "
                           "Accessibility | allowed | [Allow access] | [Check again]"),
            std::string::npos)
      << readiness;
  // One box per hosted tier with what it sends: screen text and the profile start unticked.
  struct Box {
    const char* tier;
    bool ticked;
  } boxes[] = {{"answers", false}, {"embeddings", true}, {"relations", false}, {"profile", false}};
  // Each box is found by the object name "tier:<name>", so renaming a tier's object breaks this
  // lookup.
  for (const Box& b : boxes) {
    auto* box = w->page()->findChild<QCheckBox*>(QStringLiteral("tier:") + b.tier);
    ASSERT_NE(box, nullptr) << b.tier;
    EXPECT_EQ(box->isChecked(), b.ticked) << b.tier;
  }
  EXPECT_NE(readiness.find("Raw screen text, without credentials or blocked apps."), std::string::npos);
  // These clicks tick answers and untick embeddings. The request below therefore carries
  // answer_generation true and embeddings false, while relations and profile stay false.
  click(w->page()->findChild<QCheckBox*>("tier:answers"));
  click(w->page()->findChild<QCheckBox*>("tier:embeddings"));

  click(w->continue_button());
  // Step 7 comes only after the daemon's reply to complete_onboarding, so the test waits for it.
  ASSERT_TRUE(pump_until([&] { return w->step() == 7; }));
  EXPECT_EQ(daemon.requests_of("complete_onboarding"),
            std::vector<std::string>{R"({"op":"complete_onboarding","answer_generation":true,"embeddings":false,"relations":false,"profile":false})"});
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(w->progress_label()->text(), "ALL SET");
  EXPECT_FALSE(w->back_button()->isVisible());
  EXPECT_EQ(page_texts(*w), "Try your first shortcut. | Press Alt+Space to ask about your work. | Alt  +  Space | "
                            "Hold Alt, then press Space.");
  // The kept step stays on the readiness page.
  EXPECT_EQ(UserDefaults::number(OnboardingWindow::kStepKey), 6);

  // On the closing page the continue button opens Ask, and the panel is closed afterwards, which
  // leaves panel() null.
  click(w->continue_button());  // "Open Ask Vesk"
  EXPECT_EQ(opened_ask, 1);
  EXPECT_TRUE(pump_until([&] { return w->panel() == nullptr; }));
}

TEST_F(OnboardingWindowTest, FinishesOnlyOnOk) {
  // The window opens on the readiness page, and the first complete_onboarding request fails.
  ASSERT_TRUE(UserDefaults::set(OnboardingWindow::kStepKey, 6));
  daemon.fail("complete_onboarding");
  auto w = window();
  w->show(false);
  ASSERT_TRUE(settled(*w));
  click(w->continue_button());
  // After the failure the button offers a retry, both buttons are usable again, the step stays at
  // 6, and on_finished has not run.
  ASSERT_TRUE(pump_until([&] { return w->continue_button()->text() == "Could not reach Vesk \u2014 try again"; }));
  EXPECT_TRUE(w->continue_button()->isEnabled());
  EXPECT_TRUE(w->back_button()->isEnabled());
  EXPECT_EQ(w->step(), 6);
  EXPECT_EQ(finished, 0);

  // The retry succeeds with an ok reply. That makes exactly two requests in total: the failed one
  // and the one after the second click.
  daemon.answer("complete_onboarding", proto::Response::ok("capturing"));
  click(w->continue_button());
  ASSERT_TRUE(pump_until([&] { return w->step() == 7; }));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(daemon.requests_of("complete_onboarding").size(), 2u);
}

// In preview mode three clicks go welcome → 5 → 6 → 7. No complete_onboarding is sent, on_finished
// never runs, and no step is kept.
TEST_F(OnboardingWindowTest, PreviewFinishesWithoutSendingOrKeepingAnything) {
  auto w = window();
  w->show(true);
  ASSERT_TRUE(settled(*w));
  click(w->continue_button());
  ASSERT_TRUE(settled(*w));
  click(w->continue_button());
  ASSERT_TRUE(settled(*w));
  click(w->continue_button());
  // Unlike the normal run, step 7 follows the click at once, because no request is awaited.
  EXPECT_EQ(w->step(), 7);
  EXPECT_TRUE(daemon.requests_of("complete_onboarding").empty());
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(UserDefaults::number(OnboardingWindow::kStepKey));
}

// Nothing moves forward on what the daemon did not say.
TEST_F(OnboardingWindowTest, UnreadableOrMissingAnswersKeepContinueDisabled) {
  // Each case scripts the daemon, keeps the step to open on, and then builds a new window. The
  // text in `shows` is matched as a substring of the page's texts.
  struct Case {
    const char* what;
    int step;
    std::function<void(vesk_app_test::ScriptedDaemon&)> script;
    const char* shows;
  } cases[] = {
      {"connections fail", 5, [](auto& d) { d.fail("connections"); },
       "Could not check agent connections. Choose Check again to retry; no connection status is available yet."},
      {"no supported agent", 5,
       [](auto& d) { d.answer("connections", connections({{"Cursor", true, false, ""}})); },
       "Install Codex or Claude Code, then choose Check again to connect it."},
      {"agent not supported yet", 5,
       [](auto& d) { d.answer("connections", connections({{"Codex", true, false, ""}})); },
       "Codex   \u00B7   installed \u00B7 not supported yet"},
      {"daemon down", 6, [](auto& d) { d.fail("status"); }, "Background service | not reachable | Screen Recording | not allowed"},
      {"accessibility missing", 6, [](auto& d) { d.answer("status", status_reply(true, false)); }, "Accessibility | not allowed"},
  };
  for (const Case& c : cases) {
    // The script runs before the window is built, so the window's first requests already get the
    // scripted answer.
    c.script(daemon);
    ASSERT_TRUE(UserDefaults::set(OnboardingWindow::kStepKey, c.step));
    auto w = window();
    w->show(false);
    ASSERT_TRUE(settled(*w)) << c.what;
    EXPECT_NE(page_texts(*w).find(c.shows), std::string::npos) << c.what << ": " << page_texts(*w);
    EXPECT_FALSE(w->continue_button()->isEnabled()) << c.what;
    // None of these pages offers a setup command to copy.
    EXPECT_EQ(page_button(*w, "Copy setup command"), nullptr) << c.what;
    SetUp();  // the daemon's usual answers again
  }
}

TEST_F(OnboardingWindowTest, AllowAccessSwitchesAccessibilityOnAndChecksAgainByItself) {
  ASSERT_TRUE(UserDefaults::set(OnboardingWindow::kStepKey, 6));
  daemon.answer("status", status_reply(true, false));
  auto w = window();
  w->show(false);
  ASSERT_TRUE(settled(*w));
  // The number of status requests made before the click. The click must be followed by at least
  // three more.
  const auto asked = daemon.requests_of("status").size();
  // The setting reaches the daemon a moment after the button: the first checks still say no.
  daemon.answer_next("status", status_reply(true, false));
  daemon.answer_next("status", status_reply(true, false));
  daemon.answer("status", status_reply(true, true));
  click(page_button(*w, "Allow access"));
  // The launcher stub records both commands in order: the GNOME accessibility setting, then the
  // accessibility bus property. Both are recorded because the stub reports success.
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], "gsettings set org.gnome.desktop.interface toolkit-accessibility true");
  EXPECT_EQ(launched[1], "busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true");
  // Without "Check again", the row and "Start Vesk" follow once the daemon sees the change.
  ASSERT_TRUE(pump_until([&] { return w->continue_button()->isEnabled(); }));
  // At least three further status requests were made without any "Check again" click, so the
  // window checked again by itself.
  EXPECT_GE(daemon.requests_of("status").size(), asked + 3);
  EXPECT_NE(page_texts(*w).find("Accessibility | allowed"), std::string::npos) << page_texts(*w);
  EXPECT_EQ(w->continue_button()->text(), "Start Vesk");
}

// The closing page hands over on Alt+Space once, however long the keys are held.
TEST_F(OnboardingWindowTest, AltSpaceOnTheClosingPageOpensAskOnce) {
  auto w = window();
  // Preview mode lets the closing page be reached without sending complete_onboarding.
  w->show(true);
  ASSERT_TRUE(settled(*w));
  // Off the closing page, open_ask_from_guide does nothing and reports false.
  EXPECT_FALSE(w->open_ask_from_guide());  // not on the closing page
  // show_connections jumps straight to the agents page, step 5. Two continue clicks then lead to
  // step 7.
  w->show_connections();
  ASSERT_TRUE(settled(*w));
  click(w->continue_button());
  ASSERT_TRUE(settled(*w));
  click(w->continue_button());
  ASSERT_EQ(w->step(), 7);
  // The key events are sent to the panel, which is activated first and awaited until it is the
  // active window.
  w->panel()->activateWindow();
  ASSERT_TRUE(pump_until([&] { return w->panel()->isActiveWindow(); }));
  // Holding Alt lights the keys up (a key event carries the modifiers from before the key).
  auto* keys = dynamic_cast<InkLabel*>(w->shortcut_keys());
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(w->panel(), &alt);
  EXPECT_EQ(keys->colour(), Ink::Colour::text);
  // Shift with Alt held dims the keys, because Alt+Shift is not the shortcut. Releasing Shift
  // while the event still reports Alt and Shift lights them again. Alt+Shift+Space does not open
  // Ask.
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier);
  QApplication::sendEvent(w->panel(), &shift);
  EXPECT_EQ(keys->colour(), Ink::Colour::muted);
  QKeyEvent shift_up(QEvent::KeyRelease, Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
  QApplication::sendEvent(w->panel(), &shift_up);
  EXPECT_EQ(keys->colour(), Ink::Colour::text);
  QKeyEvent shift_space(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier);
  QApplication::sendEvent(w->panel(), &shift_space);
  EXPECT_EQ(opened_ask, 0);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier, QString(" "), true);
  QApplication::sendEvent(w->panel(), &repeat);
  EXPECT_EQ(opened_ask, 0);  // an auto-repeat is swallowed
  // A plain Alt+Space that is not an auto-repeat opens Ask exactly once and closes the panel.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier);
  QApplication::sendEvent(w->panel(), &space);
  EXPECT_EQ(opened_ask, 1);
  EXPECT_TRUE(pump_until([&] { return w->panel() == nullptr; }));
}

// Every text of every page keeps the height its lines need and stays inside the panel, with the
// theme's font one and two points larger too.
void expect_fits(const OnboardingWindow& w, const std::string& what) {
  // Waits until the page is visible, then processes pending events so that queued layout work is
  // done before the sizes are checked.
  ASSERT_TRUE(pump_until([&] { return w.page()->isVisible(); }));
  QApplication::processEvents();
  EXPECT_EQ(vesk_app_test::layout_faults(w.panel()), std::vector<std::string>{}) << what;
}

TEST_F(OnboardingWindowTest, EveryPageFitsItsTextsWithALargerFont) {
  const QFont usual = QApplication::font();
  // The application font grows by 0, 1 and 2 points. It is set before each window is built, so
  // every page is laid out in the larger font.
  for (const int larger : {0, 1, 2}) {
    QFont font = usual;
    font.setPointSizeF(usual.pointSizeF() + larger);
    QApplication::setFont(font);
    const std::string size = "+" + std::to_string(larger) + " pt, step ";
    // The readiness page at its fullest: the daemon down, every row says "not reachable".
    daemon.fail("status");
    auto w = window();
    // Preview mode opens on the welcome page whatever step is kept, and sends nothing at the end.
    w->show(true);
    ASSERT_TRUE(settled(*w));
    expect_fits(*w, size + "0");
    click(w->continue_button());
    ASSERT_TRUE(settled(*w));
    expect_fits(*w, size + "5");
    click(w->continue_button());
    ASSERT_TRUE(settled(*w));
    // The agents page lets the run continue because Claude Code is connected. Start Vesk stays
    // disabled while the status fails, so the steps below grant the status and check again before
    // going on.
    ASSERT_EQ(w->step(), 6);
    expect_fits(*w, size + "6");
    // The closing page, reached once the daemon answers.
    daemon.answer("status", status_reply(true, true));
    click(page_button(*w, "Check again"));
    ASSERT_TRUE(settled(*w));
    click(w->continue_button());
    ASSERT_EQ(w->step(), 7);
    expect_fits(*w, size + "7");
    // Restores the usual answers for the next font size.
    SetUp();
  }
  QApplication::setFont(usual);
}

}  // namespace
}  // namespace vesk_app
