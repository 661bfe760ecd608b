// The doctor's report in its order: daemon, projects, answer generation, clustering, registration.
#include <iostream>

#include "cli/doctor/report_parts.h"
#include "vesk_base/try.h"
#include "vesk_capture/lifecycle_events.h"
#include "vesk_daemon/clock.h"
#include "vesk_proto/socket_path.h"

namespace vesk_daemon::cli::diagnostics {

// Binds each source to the live system: the capture layer's lock state, the daemon's wall clock,
// and the steady clock used to time the probe.
DoctorSources DoctorSources::system() {
  return DoctorSources{
      .lock_state = [] { return vesk_capture::events::lock_state(); },
      .now_ms = [] { return vesk_daemon::now_ms(); },
      .monotonic = [] { return std::chrono::steady_clock::now(); },
  };
}

// Sections run in report order. tiers.reported stays empty when the daemon gave no status, so
// later tier lines read "unknown". An error from answer_section or clustering_section ends the
// report before the registration section.
Result<void> doctor(const DoctorSources& sources, std::ostream& out) {
  using namespace doctor_report;
  out << "\u2500\u2500 daemon \u2500\u2500\n";
  const std::filesystem::path socket = VESK_TRY(vesk_server::default_socket_path());
  Tiers tiers;
  // The local facts are read before the daemon is asked, straight from the database and the answer
  // configuration.
  tiers.local = LocalFacts::read();
  // The tier list is moved out of the returned status copy; the rest of the status is not needed
  // after this point.
  if (auto status = daemon_section(sources, socket, out)) tiers.reported = std::move(status->tiers);
  projects_section(sources, out);
  VESK_TRY(answer_section(tiers, out));
  VESK_TRY(clustering_section(sources, tiers, out));
  return registration_section(out);
}

Result<void> handle_doctor_command() {
  auto result = doctor(DoctorSources::system(), std::cout);
  // Flushed before returning, so the partial report is written even when the result is an error.
  std::cout.flush();
  return result;
}

}  // namespace vesk_daemon::cli::diagnostics
