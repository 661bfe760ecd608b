// The stale-build relaunch and the onboarding offer's retries.
#include <gtest/gtest.h>

#include <QAction>

#include "qt_support.h"
#include "vesk_app/app_delegate.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace proto = vesk_server::proto;
using vesk_app_test::pump_until;

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
    dialogs.inform = [this](const QString& title, const QString&, const QString& button) {
      shown.push_back((title + " / " + button).toStdString());
    };
  }
  std::unique_ptr<AppDelegate> delegate() {
    return std::make_unique<AppDelegate>(ClientTimings{}, dialogs, [this](const QString& program, const QStringList&) {
      started.push_back(program.toStdString());
      return true;
    });
  }

  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  Dialogs dialogs;
  std::vector<std::string> shown;
  std::vector<std::string> started;
};

TEST_F(StartUpTest, RefusedWritesRelaunchOnceThenExplain) {
  const auto refused = parse_reply(R"({"kind":"hello","protocol":5,"daemon_version":"0.1.0","writable":false})");
  delegate()->quit_if_stale(refused);
  EXPECT_EQ(shown, std::vector<std::string>{"Vesk was updated while it was running. / Restart Vesk"});
  EXPECT_EQ(started, std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()});

  // The relaunched process of the same build explains instead of relaunching again.
  shown.clear();
  started.clear();
  auto again = delegate();
  again->quit_if_stale(refused);
  EXPECT_EQ(shown, std::vector<std::string>{"Vesk cannot record changes on this build. / Continue without writing"});
  EXPECT_TRUE(started.empty());
  // Once shown, no second dialog follows in this process.
  again->quit_if_stale(refused);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(StartUpTest, HelloThatAllowsWritesOrSaysNothingDoesNothing) {
  auto d = delegate();
  for (const char* reply : {R"({"kind":"hello","writable":true})", R"({"kind":"hello"})", "{}",
                            R"({"kind":"hello","writable":"no"})"})
    d->quit_if_stale(parse_reply(reply));
  d->quit_if_stale(std::nullopt);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(started.empty());
}

// A daemon that comes up after the application is found by the retries: the setup row and the
// onboarding offer follow the first status reply.
TEST_F(StartUpTest, OnboardingOfferRetriesUntilTheDaemonAnswers) {
  auto d = delegate();
  std::vector<bool> offered;
  d->hooks.show_onboarding = [&](bool preview) { offered.push_back(preview); };
  int interjections = 0;
  d->hooks.start_interjections = [&] { ++interjections; };
  d->launch({.register_service = false, .grab_hotkey = false});
  QApplication::processEvents();
  proto::Response::Status status;
  status.onboarded = false;
  vesk_testing::FakeDaemon daemon([&](const proto::Request& r) -> proto::Response {
    if (r.is<proto::Request::Status>()) return status;
    return proto::Response::Ok{};
  });
  ASSERT_TRUE(pump_until([&] { return !offered.empty(); }));
  EXPECT_EQ(offered, std::vector<bool>{false});
  EXPECT_TRUE(d->action("setup")->isVisible());
  EXPECT_EQ(interjections, 0);  // they start when onboarding finishes
}

// A switch whose state the daemon did not give cannot be chosen: it would do nothing.
TEST_F(StartUpTest, UnknownSwitchesAreNotOfferedAsChoices) {
  auto d = delegate();
  d->launch({.register_service = false, .grab_hotkey = false});
  struct Case {
    const char* reply;  // "" for no reply
    const char* capture;
    bool capture_on;
    bool injection_on;
  } cases[] = {
      {"", "Recording control unavailable", false, false},
      {R"({"kind":"status","capture_paused":false,"injection_enabled":true})", "Pause recording", true, true},
      {R"({"kind":"status","injection_enabled":true})", "Recording control unknown", false, true},
      {R"({"kind":"status","capture_paused":true})", "Resume recording", true, false},
  };
  for (const Case& c : cases) {
    d->apply_status(*c.reply != 0 ? parse_reply(c.reply) : std::nullopt);
    EXPECT_EQ(d->action("capture")->text(), c.capture) << c.reply;
    EXPECT_EQ(d->action("capture")->isEnabled(), c.capture_on) << c.reply;
    EXPECT_EQ(d->action("injection")->isEnabled(), c.injection_on) << c.reply;
  }
}

}  // namespace
}  // namespace vesk_app
