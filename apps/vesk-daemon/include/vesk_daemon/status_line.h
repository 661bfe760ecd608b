#pragma once
// The daemon's status lines: "[veskd] " and a text, one line on standard error, never interleaved.

#include <string_view>

namespace vesk_daemon {

// Writes "[veskd] {text}\n" to standard error in one write while holding the standard-error lock.
void status_line(std::string_view text);

// Writes the whole of bytes to standard error while holding the same lock (log lines, reports).
void write_stderr_locked(std::string_view bytes);

}  // namespace vesk_daemon
