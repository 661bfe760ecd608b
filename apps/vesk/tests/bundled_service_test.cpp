// Registration of the daemon's user unit and the login item, with systemctl replaced.
#include <gtest/gtest.h>

#include <fstream>

#include "vesk_app/bundled_service.h"
#include "vesk_app/user_defaults.h"
#include "vesk_testing/fake_daemon.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace fs = std::filesystem;

// Every path lives under the temporary home, and systemctl and alerts are replaced. The fake
// systemctl records each call as one space-joined string. It tracks the enabled flag: is-enabled
// returns it, enable sets it, disable clears it, and every other command succeeds.
class BundledServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths.app_program = home.path() / "bin" / "vesk";
    paths.daemon_program = home.path() / "bin" / "vesk-daemon";
    paths.command_line_units = home.path() / ".config" / "systemd" / "user";
    paths.own_unit = home.path() / ".local" / "share" / "systemd" / "user" / kServiceName;
    paths.autostart_entry = home.path() / ".config" / "autostart" / "com.vesk.app.desktop";
    fs::create_directories(paths.daemon_program.parent_path());
    // The daemon program only has to exist; one test deletes it to show that nothing is registered
    // without it.
    std::ofstream(paths.daemon_program) << "#!/bin/sh\n";
    host.systemctl = [this](const QStringList& args) {
      calls.push_back(args.join(' ').toStdString());
      if (args.first() == "is-enabled") return enabled;
      if (args.first() == "enable") enabled = true;
      if (args.first() == "disable") enabled = false;
      return true;
    };
    host.alert = [this](const QString& title, const QString&) { alerts.push_back(title.toStdString()); };
  }

  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  ServicePaths paths;
  ServiceHost host;
  bool enabled = false;
  std::vector<std::string> calls;
  std::vector<std::string> alerts;
};

// First launch returns true after daemon-reload and enable --now, writes the unit and autostart
// entry, and records build "100". A second launch of the same build only checks is-enabled,
// returns false and alerts nothing.
TEST_F(BundledServiceTest, FirstLaunchRegistersAndLaterLaunchesOfTheSameBuildDoNothing) {
  EXPECT_TRUE(prepare_bundled_service(paths, "100", host));
  EXPECT_EQ(calls, (std::vector<std::string>{"daemon-reload", "enable --now com.vesk.veskd.service"}));
  EXPECT_TRUE(fs::exists(paths.own_unit));
  EXPECT_TRUE(fs::exists(paths.autostart_entry));
  EXPECT_EQ(UserDefaults::text(kRegisteredVersionKey), "100");
  // The unit starts the daemon beside the application, the path as one quoted word.
  std::ifstream unit(paths.own_unit);
  std::string text((std::istreambuf_iterator<char>(unit)), {});
  // The daemon path is quoted as one word after ExecStart=, so a path with spaces still names one
  // program.
  EXPECT_NE(text.find("ExecStart=\"" + paths.daemon_program.string() + "\""), std::string::npos);

  calls.clear();
  EXPECT_FALSE(prepare_bundled_service(paths, "100", host));
  EXPECT_EQ(calls, (std::vector<std::string>{"is-enabled --quiet com.vesk.veskd.service"}));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(BundledServiceTest, NewBuildRegistersAgain) {
  ASSERT_TRUE(prepare_bundled_service(paths, "100", host));
  calls.clear();
  EXPECT_FALSE(prepare_bundled_service(paths, "200", host));
  // The previous build is enabled, so registering build "200" first disables it with --now, then
  // reloads twice before enabling again.
  EXPECT_EQ(calls, (std::vector<std::string>{"is-enabled --quiet com.vesk.veskd.service",
                                             "disable --now com.vesk.veskd.service", "daemon-reload",
                                             "daemon-reload", "enable --now com.vesk.veskd.service"}));
  EXPECT_EQ(UserDefaults::text(kRegisteredVersionKey), "200");
}

// The recorded build matches, but the unit file is gone and the service is disabled, so the unit
// is written again and false is still returned.
TEST_F(BundledServiceTest, RemovedUnitIsRegisteredAgainWithoutOnboarding) {
  ASSERT_TRUE(prepare_bundled_service(paths, "100", host));
  fs::remove(paths.own_unit);
  enabled = false;
  EXPECT_FALSE(prepare_bundled_service(paths, "100", host));
  EXPECT_TRUE(fs::exists(paths.own_unit));
}

// A unit of either name in the command-line unit folder blocks registration. Once that file is
// removed, deleting the daemon program also blocks it, and neither case calls systemctl or writes
// a unit.
TEST_F(BundledServiceTest, NothingIsRegisteredBesideACommandLineDaemonOrWithoutTheDaemon) {
  for (const char* unit : {"com.vesk.veskd.service", "com.qiv.qivd.service"}) {
    fs::create_directories(paths.command_line_units);
    std::ofstream(paths.command_line_units / unit) << "[Unit]\n";
    EXPECT_FALSE(prepare_bundled_service(paths, "100", host)) << unit;
    fs::remove(paths.command_line_units / unit);
  }
  fs::remove(paths.daemon_program);
  EXPECT_FALSE(prepare_bundled_service(paths, "100", host));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(fs::exists(paths.own_unit));
}

TEST_F(BundledServiceTest, FailedRegistrationAlertsAndStillReportsFirstLaunch) {
  // Only daemon-reload succeeds, so enabling fails: the alert is shown, true is still returned,
  // and no build is recorded.
  host.systemctl = [](const QStringList& args) { return args.first() == "daemon-reload"; };
  EXPECT_TRUE(prepare_bundled_service(paths, "100", host));
  EXPECT_EQ(alerts, std::vector<std::string>{"Vesk couldn\u2019t start its background service"});
  EXPECT_FALSE(UserDefaults::text(kRegisteredVersionKey));
}

// A session without a systemd user manager: every systemctl --user call fails. A daemon that
// answers on the socket is the running service, so nothing is said; without one, the alert.
TEST_F(BundledServiceTest, WithoutAUserManagerAnAnsweringDaemonIsTheService) {
  // Every systemctl call fails here, while daemon_answers is the real socket check taken from
  // ServiceHost::system().
  host.systemctl = [this](const QStringList& args) {
    calls.push_back(args.join(' ').toStdString());
    return false;
  };
  host.daemon_answers = ServiceHost::system().daemon_answers;
  {
    // The fake daemon answers every request with ok for as long as this block lasts.
    vesk_testing::FakeDaemon daemon([](const vesk_server::proto::Request&) { return vesk_server::proto::Response::ok(); });
    EXPECT_TRUE(prepare_bundled_service(paths, "100", host));
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(calls.empty());
    // Nothing was registered, so nothing is recorded as registered.
    EXPECT_FALSE(UserDefaults::text(kRegisteredVersionKey));
    // A build that was registered while a manager ran, and can no longer be replaced.
    ASSERT_TRUE(UserDefaults::set(kRegisteredVersionKey, QStringLiteral("50")));
    // Build "50" is recorded, is-enabled alone succeeds and the unit file exists, so build "100"
    // cannot replace it. While the daemon answers, this stays silent and returns false.
    enabled = true;
    host.systemctl = [](const QStringList& args) { return args.first() == "is-enabled"; };
    std::ofstream(paths.own_unit) << "[Unit]\n";
    EXPECT_FALSE(prepare_bundled_service(paths, "100", host));
    EXPECT_TRUE(alerts.empty());
  }
  // The fake daemon is gone and every systemctl call fails, so the same launch now shows the alert
  // and still returns false.
  host.systemctl = [](const QStringList&) { return false; };
  EXPECT_FALSE(prepare_bundled_service(paths, "100", host));
  EXPECT_EQ(alerts, std::vector<std::string>{"Vesk couldn\u2019t start its background service"});
}

}  // namespace
}  // namespace vesk_app
