// User defaults keep their types, Presentation Mode signals only real changes, and the doctor's
// terminal gets the daemon path as one argument.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qt_support.h"
#include "vesk_app/doctor.h"
#include "vesk_app/environment.h"
#include "vesk_app/presentation_mode.h"
#include "vesk_app/single_instance.h"
#include "vesk_app/user_defaults.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(SettingsTest, DefaultsKeepTheirTypes) {
  EXPECT_EQ(UserDefaults::file(), home.path() / ".config" / "vesk" / "com.vesk.app.json");
  ASSERT_TRUE(UserDefaults::set("flag", true));
  ASSERT_TRUE(UserDefaults::set("date", 1700000000.5));
  ASSERT_TRUE(UserDefaults::set("version", QStringLiteral("12")));
  EXPECT_EQ(UserDefaults::boolean("flag"), true);
  EXPECT_EQ(UserDefaults::number("date"), 1700000000.5);
  EXPECT_EQ(UserDefaults::text("version"), QStringLiteral("12"));
  // Another type reads as absent: "12" is not a number, true is not a text.
  EXPECT_FALSE(UserDefaults::number("version"));
  EXPECT_FALSE(UserDefaults::text("flag"));
  EXPECT_FALSE(UserDefaults::boolean("missing"));
}

// A file that is not one JSON object (damaged, cut off, of another shape, a number out of range,
// nesting past the reader's limit) or is larger than the reader's bound holds no values, and a
// change still stores its own.
TEST_F(SettingsTest, AFileThatIsNotAnObjectHoldsNoValues) {
  const std::vector<std::string> files = {
      "",
      "[true]",
      "{\"flag\": true",
      "{\"flag\": true, \"date\": 17e671}",
      "{\"flag\": true, \"deep\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
      "{\"flag\": true}" + std::string(1 << 20, ' '),  // larger than any file of the application's
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text.substr(0, 40));
    std::filesystem::create_directories(UserDefaults::folder());
    std::ofstream(UserDefaults::file(), std::ios::binary | std::ios::trunc) << text;
    EXPECT_FALSE(UserDefaults::boolean("flag"));
    EXPECT_FALSE(UserDefaults::number("date"));
    EXPECT_TRUE(UserDefaults::value("flag").isUndefined());
    ASSERT_TRUE(UserDefaults::set("date", 2.5));
    EXPECT_EQ(UserDefaults::number("date"), 2.5);
  }
}

TEST_F(SettingsTest, PresentationModeSignalsOnlyChangesAndPersists) {
  ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
  PresentationMode& mode = PresentationMode::shared();
  QSignalSpy spy(&mode, &PresentationMode::changed);
  EXPECT_FALSE(mode.is_enabled());
  mode.set_enabled(true);
  mode.set_enabled(true);
  EXPECT_EQ(spy.count(), 1);
  // The switch is the stored default, as a restart reads it.
  EXPECT_EQ(UserDefaults::boolean(PresentationMode::kKey), true);
  mode.set_enabled(false);
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(SettingsTest, OneInstanceAtATime) {
  const auto lock = home.path() / "app.lock";
  auto first = SingleInstance::acquire(lock, std::chrono::milliseconds(0));
  ASSERT_TRUE(first);
  EXPECT_FALSE(SingleInstance::acquire(lock, std::chrono::milliseconds(0)));
  first.reset();
  EXPECT_TRUE(SingleInstance::acquire(lock, std::chrono::milliseconds(0)));
}

TEST_F(SettingsTest, PresentationModeKeepsWindowsOutOfSight) {
  ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
  PresentationMode& mode = PresentationMode::shared();
  QWidget shown;
  shown.show();
  mode.set_enabled(true);
  EXPECT_FALSE(shown.isVisible());  // switching on hides what is open
  // A window that comes forward while it is on is hidden again.
  QWidget later;
  later.show();
  later.activateWindow();
  EXPECT_TRUE(vesk_app_test::pump_until([&] { return !later.isVisible(); }));
  mode.set_enabled(false);
  EXPECT_FALSE(shown.isVisible());  // switching off shows nothing again
}

TEST(DoctorTest, DaemonPathIsOneArgument) {
  QString program;
  QStringList args;
  run_doctor("/opt/my apps/\"x\"; rm -rf ~/vesk-daemon", [&](const QString& p, const QStringList& a) {
    program = p;
    args = a;
    return false;
  });
  EXPECT_EQ(program, "x-terminal-emulator");
  EXPECT_EQ(args, (QStringList{"-e", "/opt/my apps/\"x\"; rm -rf ~/vesk-daemon", "doctor"}));
}

TEST(EnvironmentTest, EarlierNamesAndExactSwitches) {
  struct Case {
    std::optional<const char*> vesk, qiv;
    bool on;
  } cases[] = {
      {"1", std::nullopt, true},  {std::nullopt, "1", true}, {"0", "1", false},
      {" 1", std::nullopt, false}, {"true", std::nullopt, false}, {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    vesk_testing::ScopedEnv v("VESK_ONBOARDING_PREVIEW", c.vesk ? std::optional<std::string_view>(*c.vesk) : std::nullopt);
    vesk_testing::ScopedEnv q("QIV_ONBOARDING_PREVIEW", c.qiv ? std::optional<std::string_view>(*c.qiv) : std::nullopt);
    EXPECT_EQ(switch_on("VESK_ONBOARDING_PREVIEW"), c.on) << c.vesk.value_or("-") << " " << c.qiv.value_or("-");
  }
  vesk_testing::ScopedEnv debug("VESK_APP_DEBUG", "0");
  EXPECT_TRUE(vesk_environment("VESK_APP_DEBUG"));  // presence is enough
}

}  // namespace
}  // namespace vesk_app
