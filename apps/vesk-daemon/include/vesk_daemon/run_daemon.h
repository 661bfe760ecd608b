#pragma once
// The daemon run: start-up, then the main loop until killed or until a timed run ends.

#include <span>
#include <string>

#include "vesk_daemon/error.h"

namespace vesk_daemon {

// args are the process arguments after the program name; the first may be a run length in seconds.
Result<void> run_daemon(std::span<const std::string> args);

}  // namespace vesk_daemon
