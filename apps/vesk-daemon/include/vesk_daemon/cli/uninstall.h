#pragma once
// The uninstaller: lists what the system stored and installed, asks for the typed confirmation,
// removes it, then takes the agents' registrations out of their files.

#include <filesystem>
#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "vesk_daemon/cli/machine.h"
#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::install {

// The body: `yes` skips the question; the answer is read from `in`.
Result<void> uninstall_at(const Machine& machine, bool yes, std::istream& in, std::ostream& out);

// "uninstall" with its arguments (the word first): --yes anywhere skips the question.
Result<void> handle_uninstall_command(std::span<const std::string> args);

}  // namespace vesk_daemon::cli::install
