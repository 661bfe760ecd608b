#pragma once
// What an uninstall asks of the machine besides files: the service manager and the keychain.
// Both can be replaced, so tests run against fakes and never touch the user's real ones.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_platform::keychain {
class Keychain;
}

namespace vesk_store::uninstall {

// Runs a program (argv[0] is its absolute path) without a shell, its output discarded; gives its
// exit status, or none when it could not be started or did not exit normally.
using CommandRunner = std::function<std::optional<int>(const std::vector<std::string>& argv)>;

// The real runner: fork and exec with the argument vector.
std::optional<int> run_command(const std::vector<std::string>& argv);

// The service manager that stands in for launchctl.
inline constexpr const char* kSystemctl = "/usr/bin/systemctl";
// The service manager run: VESK_SYSTEMCTL when set (tests point it at a stand-in), else kSystemctl.
std::string systemctl_program();

// The system-wide command folder: VESK_SYSTEM_BIN_DIR when set (tests point it at a folder of
// their own), else /usr/local/bin.
std::filesystem::path system_bin_dir();

// The argument vectors of the two agent commands: whether the agent is running, and stopping it.
std::vector<std::string> agent_query_command(std::string_view label);
std::vector<std::string> agent_stop_command(std::string_view label);

// HOME from the process environment; none when it is not set.
std::optional<std::filesystem::path> environment_home();

struct System {
  CommandRunner run = run_command;
  // The keychain whose items are deleted; none means the system keychain, chosen at run time.
  vesk_platform::keychain::Keychain* keychain = nullptr;
  // The HOME variable; none when it is not set.
  std::function<std::optional<std::filesystem::path>()> home_variable = environment_home;
  // The system-wide command link; replaceable so tests need no write access to /usr/local.
  std::filesystem::path system_command_link = system_bin_dir() / "veskd";
};

}  // namespace vesk_store::uninstall
