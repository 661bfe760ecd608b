// Stands in for the daemon run until start-up and the main loop land.
#include "vesk_daemon/run_daemon.h"

namespace vesk_daemon {

Result<void> run_daemon(std::span<const std::string>) { return std::unexpected(Error("the daemon is not built yet")); }

}  // namespace vesk_daemon
