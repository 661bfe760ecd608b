// `veskd backfill`: imports the coding agents' session history now rather than at the daemon's
// next hourly pass. It writes only while no daemon holds the main database, as the install step does.
#include <iostream>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/install.h"
#include "vesk_daemon/cli/maintenance_commands.h"

namespace vesk_daemon::cli::commands {

Result<void> handle_backfill_command() {
  VESK_TRY(install::backfill_for_install(std::cout));
  return {};
}

}  // namespace vesk_daemon::cli::commands
