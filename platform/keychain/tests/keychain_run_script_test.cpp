// Where the run script puts the database keys, against real Secret Services on a private bus:
// gnome-keyring started on demand with no default collection, gnome-keyring with an unlocked
// login keyring, no Secret Service at all, a key folder that already holds keys, and a key folder
// the user named. The script's check is vesk-keychain-check, the daemon's own write path.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keychain_test_support.h"
#include "vesk_testing/temp_dir.h"

namespace {

using namespace keychain_test;
using vesk_testing::TempDir;
namespace fs = std::filesystem;

// How gnome-keyring comes up when something first asks for the Secret Service.
constexpr const char* kOnDemand = "/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets";
constexpr const char* kUnlockedLogin =
    "/bin/sh -c \"printf vesk-test | /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets\"";

struct Case {
  const char* name;
  std::optional<std::string> secret_service;  // the activation command, none for no service
  bool keys_in_folder = false;                // the key folder already holds a key
  bool folder_named = false;                  // VESK_KEYCHAIN_DIR set by the user
  bool expect_folder = false;                 // the script chooses the key folder
};

struct Chosen {
  std::string keychain_dir;  // VESK_KEYCHAIN_DIR after the script, empty for the Secret Service
  std::string output;
};

// Sources the script and runs its choice under a private bus whose only activatable service is
// the given Secret Service.
Chosen choose(const Case& c, const fs::path& home) {
  auto env = isolated_env(home);
  const fs::path bus = home / "bus";
  const fs::path services = home / "services";
  fs::create_directories(bus);
  fs::create_directories(services);
  if (c.secret_service) {
    std::ofstream(services / "org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" << *c.secret_service << "\n";
  }
  if (c.folder_named) env["VESK_KEYCHAIN_DIR"] = (home / "named").string();
  const std::vector<std::string> argv = {
      "dbus-run-session", "--config-file=" + write_bus_config(bus, services), "--", "bash", "-c",
      "set -euo pipefail; source \"$0\"; choose_keychain \"$1\"; printf 'chosen=%s\\n' \"${VESK_KEYCHAIN_DIR:-}\"",
      VESK_SOURCE_DIR "/scripts/keychain-choice.sh", VESK_KEYCHAIN_CHECK};
  auto result = run_child(argv, env);
  EXPECT_EQ(result.status, 0) << result.output;
  Chosen chosen{.keychain_dir = "", .output = result.output};
  const auto at = result.output.find("chosen=");
  if (at != std::string::npos)
    chosen.keychain_dir = result.output.substr(at + 7, result.output.find('\n', at) - at - 7);
  else
    ADD_FAILURE() << "no choice made: " << result.output;
  return chosen;
}

TEST(RunScriptKeychain, TheKeysGoWhereTheDaemonCanKeepThem) {
  if (!have_program("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is not installed";
  if (!have_program("gnome-keyring-daemon")) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
  const Case cases[] = {
      {.name = "gnome-keyring started on demand has no default collection", .secret_service = kOnDemand,
       .expect_folder = true},
      {.name = "an unlocked login keyring keeps them", .secret_service = kUnlockedLogin, .expect_folder = false},
      {.name = "no Secret Service on the bus", .secret_service = std::nullopt, .expect_folder = true},
      {.name = "keys already in the folder stay there", .secret_service = kUnlockedLogin, .keys_in_folder = true,
       .expect_folder = true},
      {.name = "a folder the user named is kept", .secret_service = kOnDemand, .folder_named = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const fs::path folder = home.path() / "data" / "vesk" / "keychain";
    if (c.keys_in_folder) {
      fs::create_directories(folder);
      std::ofstream(folder / "vesk.store.user") << "key";
    }
    const Chosen chosen = choose(c, home.path());
    if (c.folder_named) {
      EXPECT_EQ(chosen.keychain_dir, (home.path() / "named").string());
      EXPECT_EQ(chosen.output.find("run-daemon:"), std::string::npos) << chosen.output;
    } else if (c.expect_folder) {
      EXPECT_EQ(chosen.keychain_dir, folder.string()) << chosen.output;
      EXPECT_NE(chosen.output.find("run-daemon: "), std::string::npos) << chosen.output;
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    } else {
      EXPECT_EQ(chosen.keychain_dir, "") << chosen.output;
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

}  // namespace
