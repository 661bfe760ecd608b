// "install" on the running program, its environment and standard output.
#include <unistd.h>

#include <iostream>
#include <system_error>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/install.h"

namespace vesk_daemon::cli::install {

// Reads the Linux /proc/self/exe link. install_at then looks for the hook and bridge programs in
// this program's folder.
Result<std::filesystem::path> own_program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error("/proc/self/exe: " + ec.message()));
  return path;
}

// HOME is checked before the options are parsed, so a bad --agent with HOME unset reports HOME.
// cout is flushed even when install_at fails, so partial output appears before the error.
Result<void> handle_install_command(std::span<const std::string> args) {
  const std::filesystem::path program = VESK_TRY(own_program_path());
  const Machine machine = Machine::from_environment();
  if (!machine.home) return std::unexpected(Error("HOME is not set"));
  const InstallOptions options = VESK_TRY(parse_install_options(args));
  auto result = install_at(program, machine, options, std::cout, backfill_for_install);
  std::cout.flush();
  return result;
}

}  // namespace vesk_daemon::cli::install
