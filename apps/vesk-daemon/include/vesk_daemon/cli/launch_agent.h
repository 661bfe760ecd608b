#pragma once
// The launch agent (a systemd user unit that keeps the daemon running) and the `veskd` command
// link, the installer's two steps outside the agents' files.

#include <filesystem>
#include <ostream>
#include <string>

#include "vesk_daemon/cli/machine.h"
#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::install {

inline constexpr std::string_view kAgentLabel = "com.vesk.veskd";
inline constexpr std::string_view kEarlierAgentLabel = "com.qiv.qivd";

struct LaunchAgentPaths {
  std::filesystem::path units_dir;     // ~/.config/systemd/user
  std::filesystem::path unit;          // units_dir/com.vesk.veskd.service
  std::filesystem::path log_dir;       // ~/Library/Logs/vesk
  std::filesystem::path earlier_unit;  // units_dir/com.qiv.qivd.service
  std::filesystem::path earlier_set_aside;

  static LaunchAgentPaths under(const std::filesystem::path& home);
};

// The unit's text: the program in daemon mode, restarted whenever it exits, both output streams
// appended to veskd.log in the log folder, started with the user's session.
Result<std::string> unit_text(const std::filesystem::path& program, const std::filesystem::path& log_dir);

// Prints the unit, and with `apply` writes it (the first backup kept), stopping and setting aside
// the earlier name's unit; prints the systemctl lines that start and stop it.
Result<void> write_launch_agent(const std::filesystem::path& program, bool apply, const Machine& machine,
                                std::ostream& out);

// Links `veskd` to the program in the system-wide command folder when it is writable, else in
// ~/.local/bin. Never fails: each problem is printed. Only a link of our own is replaced.
void install_command_alias(const std::filesystem::path& program, bool apply, const Machine& machine,
                           std::ostream& out);

}  // namespace vesk_daemon::cli::install
