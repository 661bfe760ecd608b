// Reading one line from the terminal without echoing it, with echo restored on every way out.
#pragma once

#include <expected>
#include <string>

namespace vesk_daemon::cli {

// One line of standard input (without its newline). When standard input is a terminal, the
// prompt goes to standard error and echo is off while the line is read; it is restored before
// this returns, also when the read fails, and when SIGINT, SIGTERM or SIGHUP ends the process
// meanwhile. The error is the reason the line could not be read.
std::expected<std::string, std::string> read_silent_line(std::string_view prompt);

}  // namespace vesk_daemon::cli
