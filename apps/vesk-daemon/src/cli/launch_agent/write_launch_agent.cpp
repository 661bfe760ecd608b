// Writing the launch agent: print, then (with apply) set the earlier unit aside, back up, write.
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <system_error>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/agent_files.h"
#include "vesk_daemon/cli/launch_agent.h"

namespace vesk_daemon::cli::install {

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw, and a directory that already exists is no error; any
// failure comes back as "path: message".
Result<void> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(Error(fmt::format("{}: {}", dir.string(), ec.message())));
  return {};
}

}  // namespace

// The unit text is always printed; only with apply is anything changed, in this order:
// directories, stop the earlier agent, rename its unit aside, back up our existing unit once, then
// write ours.
Result<void> write_launch_agent(const fs::path& program, bool apply, const Machine& machine, std::ostream& out) {
  if (!machine.home) return std::unexpected(Error("HOME is not set"));
  const LaunchAgentPaths paths = LaunchAgentPaths::under(*machine.home);
  // The text is built before anything is printed or written, so a log path systemd cannot take
  // fails with nothing changed.
  const std::string text = VESK_TRY(unit_text(program, paths.log_dir));

  fmt::print(out, "--- {} (B-M3.5 persistence) ---\n{}\n", paths.unit.string(), text);
  if (!apply) return {};

  VESK_TRY(create_dirs(paths.units_dir));
  VESK_TRY(create_dirs(paths.log_dir));
  // Whether the earlier unit ran or not, it must not run beside ours; its outcome tells nothing.
  (void)machine.system.run(vesk_store::uninstall::agent_stop_command(kEarlierAgentLabel));

  std::error_code ec;
  // symlink_status makes a dangling symbolic link count as present, so it is renamed too; if the
  // status call fails, the status is not "exists" and the step is skipped.
  if (fs::exists(fs::symlink_status(paths.earlier_unit, ec))) {
    fs::rename(paths.earlier_unit, paths.earlier_set_aside, ec);
    if (ec) return std::unexpected(Error(fmt::format("{}: {}", paths.earlier_unit.string(), ec.message())));
    fmt::print(out, "preserved legacy LaunchAgent at {}\n", paths.earlier_set_aside.string());
  }
  // back_up_once keeps the first backup it made, so reinstalling never overwrites it; the unit
  // itself is then rewritten in place.
  if (fs::exists(fs::symlink_status(paths.unit, ec))) VESK_TRY(back_up_once(paths.unit));
  VESK_TRY(write_text_file(paths.unit, text));

  // These commands are only printed; this function never reloads, enables or starts the unit.
  fmt::print(out,
             "wrote {}\n"
             "  systemctl --user daemon-reload && systemctl --user enable --now {}.service   # start now\n"
             "  systemctl --user disable --now {}.service   # stop and remove\n",
             paths.unit.string(), kAgentLabel, kAgentLabel);
  return {};
}

}  // namespace vesk_daemon::cli::install
