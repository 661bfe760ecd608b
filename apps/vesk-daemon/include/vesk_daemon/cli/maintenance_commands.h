// Maintaining the main database by hand: duplicates, the agents' history, agent sessions, lifecycle
// observations and the migration ladder.
#pragma once

#include <span>
#include <string>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::commands {

// Imports the agents' session history; refused while a daemon holds the database.
Result<void> handle_backfill_command();

// Each takes every argument, the command word included.
Result<void> handle_dedupe_command(std::span<const std::string> arguments);
Result<void> handle_forget_session_command(std::span<const std::string> arguments);
Result<void> handle_lifecycle_review_command(std::span<const std::string> arguments);
Result<void> handle_migrate_command(std::span<const std::string> arguments);

}  // namespace vesk_daemon::cli::commands
