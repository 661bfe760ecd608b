// The systemd user unit that keeps the daemon running, and its paths.
#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/launch_agent.h"
#include "vesk_daemon/cli/shell_quote.h"

namespace vesk_daemon::cli::install {

namespace fs = std::filesystem;

// Every path is derived from home alone; with home /home/u the units go in
// /home/u/.config/systemd/user, and the earlier unit's set-aside name is its own file name with
// ".vesk-legacy" appended, so it no longer ends in ".service".
LaunchAgentPaths LaunchAgentPaths::under(const fs::path& home) {
  const fs::path units = home / ".config/systemd/user";
  return LaunchAgentPaths{
      .units_dir = units,
      .unit = units / fmt::format("{}.service", kAgentLabel),
      .log_dir = home / "Library/Logs/vesk",
      .earlier_unit = units / fmt::format("{}.service", kEarlierAgentLabel),
      .earlier_set_aside = units / fmt::format("{}.service.vesk-legacy", kEarlierAgentLabel),
  };
}

// The log path goes through systemd_path_value, and if that fails no text is produced; the program
// goes through systemd_exec_word. Restart=always restarts the service however it exits, and both
// output streams append to the one log file.
Result<std::string> unit_text(const fs::path& program, const fs::path& log_dir) {
  const std::string log = VESK_TRY(systemd_path_value((log_dir / "veskd.log").string()));
  return fmt::format(
      "[Unit]\n"
      "Description=vesk daemon ({})\n"
      "\n"
      "[Service]\n"
      "ExecStart={}\n"
      "Restart=always\n"
      "# Counts only. Never screen content: this file is readable by anything\n"
      "# running as the user.\n"
      "StandardOutput=append:{}\n"
      "StandardError=append:{}\n"
      "\n"
      "[Install]\n"
      "WantedBy=default.target\n",
      kAgentLabel, systemd_exec_word(program.string()), log, log);
}

}  // namespace vesk_daemon::cli::install
