#pragma once
// The panic line: what a crash prints instead of the platform's report, never its message.

#include <cstddef>
#include <string_view>

namespace vesk_daemon {

// Replaces the handlers of an uncaught exception and of the fatal signals (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL) with one line on standard error and a failure exit.
void install_panic_hook();

// Formats "[veskd] panicked at {location} (message withheld: it may carry screen content)\n" into
// out without allocating (safe in a signal handler); gives the length written, cut to fit.
std::size_t format_panic_line(std::string_view location, char* out, std::size_t capacity) noexcept;

}  // namespace vesk_daemon
