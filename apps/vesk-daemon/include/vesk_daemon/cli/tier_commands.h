// The hosted tiers' commands: switching each on or off, and its status.
#pragma once

#include <span>
#include <string>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::commands {

// Each takes the arguments after the command word; only the first is looked at.
Result<void> handle_answers_command(std::span<const std::string> arguments);
Result<void> handle_profile_command(std::span<const std::string> arguments);
Result<void> handle_relations_command(std::span<const std::string> arguments);
Result<void> handle_embeddings_command(std::span<const std::string> arguments);

}  // namespace vesk_daemon::cli::commands
