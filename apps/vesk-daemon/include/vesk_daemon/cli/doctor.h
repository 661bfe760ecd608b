#pragma once
// The doctor: a health report of the whole installation, from the running daemon, the main
// database read-only and the coding agents' files. It changes nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "vesk_daemon/error.h"

namespace vesk_daemon::cli::diagnostics {

// What the report reads besides HOME, the socket and the database; tests give their own.
struct DoctorSources {
  std::function<std::optional<bool>()> lock_state;  // none: no login manager answers the lock query
  std::function<std::int64_t()> now_ms;                               // wall clock
  std::function<std::chrono::steady_clock::time_point()> monotonic;  // times the session-start probe

  // The session's lock state and the system's clocks.
  static DoctorSources system();
};

// Prints the report. Fails only when the socket cannot be located (no HOME), when the database
// key or the read-only database cannot be opened for the answer or clustering sections, or when
// HOME is missing at the registration section; everything else is shown inside the report.
Result<void> doctor(const DoctorSources& sources, std::ostream& out);

// "doctor": the report of this machine to standard output.
Result<void> handle_doctor_command();

}  // namespace vesk_daemon::cli::diagnostics
