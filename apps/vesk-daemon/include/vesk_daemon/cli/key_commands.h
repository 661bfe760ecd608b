// Entering a hosted provider's key: read from the terminal unseen, stored encrypted.
#pragma once

#include <string_view>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::commands {

// Reads one key from standard input and stores it for `service` through the running daemon, or
// directly when none runs; `label` names the provider in the texts.
Result<void> handle_key_command(std::string_view service, std::string_view label);

}  // namespace vesk_daemon::cli::commands
