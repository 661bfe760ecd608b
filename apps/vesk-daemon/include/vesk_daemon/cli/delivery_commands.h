// What coding agents receive: the agent-context switch, one delivered package, and the learned
// delivery policy.
#pragma once

#include <span>
#include <string>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::commands {

// Each takes every argument, the command word included.
Result<void> handle_inject_command(std::span<const std::string> arguments);
Result<void> handle_context_package_command(std::span<const std::string> arguments);
Result<void> handle_policy_status_command();

}  // namespace vesk_daemon::cli::commands
