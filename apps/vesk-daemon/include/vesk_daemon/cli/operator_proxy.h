// The operator's loopback answer proxy: checks the private configuration, takes the upstream key
// out of the main database and replaces this process with the operator's proxy program.
#pragma once

#include <span>
#include <string>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::commands {

// Takes every argument, the command word included. Returns only on failure: on success the proxy
// program runs in this process's place.
Result<void> handle_operator_proxy_command(std::span<const std::string> arguments);

}  // namespace vesk_daemon::cli::commands
