// The daemon section with its disk and today rows: what the first status request tells.
#include <fmt/format.h>

#include "cli/doctor/report_parts.h"
#include "vesk_proto/client.h"
#include "vesk_store/archive/skip_reason.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

namespace {

using vesk_server::proto::Response;

// 2^20 bytes, so 5,242,880 bytes of pixels prints as 5.0 MB.
constexpr double kBytesPerMegabyte = 1048576.0;

// Capture stopped for these reasons rather than skipping single frames.
bool is_stop_reason(std::string_view name) {
  using vesk_store::archive::SkipReason;
  // A name that matches none of the three stop reasons, including one that does not parse, is
  // printed as a skip.
  const auto reason = vesk_store::archive::skip_reasons.parse(name);
  return reason == SkipReason::locked || reason == SkipReason::permission_missing ||
         reason == SkipReason::idle_stopped;
}

// Without a login manager nobody tells the daemon that the screen is locked.
void print_lock_detection(const std::optional<bool>& lock_state, std::ostream& out) {
  // An empty optional means the lock state is unknown. A known state, locked or not, prints
  // nothing here.
  if (!lock_state)
    out << "  lock detection unavailable \u2014 no login manager answers, so the screen counts as unlocked\n";
}

void print_unreachable(const DoctorSources& sources, const vesk_server::TransportError& error,
                       const std::filesystem::path& socket, std::ostream& out) {
  out << fmt::format("  NOT reachable ({})\n  socket: {}\n", error.text(), socket.string());
  const std::optional<bool> lock_state = sources.lock_state();
  print_lock_detection(lock_state, out);
  // The explanation is added only when the screen is known to be locked; an unknown or unlocked
  // state ends here.
  if (lock_state != true) return;
  out << "  the screen is locked \u2014 veskd waits for a UI session before it\n"
         "  opens the store, and binds this socket after that. Unlock and\n"
         "  it starts on its own; nothing is lost while it waits.\n";
}

void print_status(const DoctorSources& sources, const Response::Status& status, std::ostream& out) {
  out << fmt::format("  running, capture {}\n", status.capturing ? "UP" : "down");
  // Inhibitors are listed only while capture is down, and only if there are any.
  if (!status.capturing && !status.inhibitors.empty())
    out << fmt::format("  held down by: {}\n", fmt::join(status.inhibitors, ", "));
  if (!status.onboarded)
    out << "  WAITING FOR SETUP \u2014 nothing is captured until onboarding is completed\n"
           "    (open the vesk menu and choose Set Up, or press Alt+Space)\n";
  out << fmt::format("  screen recording {}   accessibility {}\n", status.screen_recording ? "yes" : "NO",
                     status.accessibility ? "yes" : "NO");
  if (!status.accessibility) out << "    (no document URL is recorded and url_host rules cannot be enforced)\n";
  // The lock state is queried again here, separately from the query in print_unreachable.
  print_lock_detection(sources.lock_state(), out);
  out << fmt::format("  displays {}   frames {}   nodes {}\n", status.displays, status.frames, status.nodes);
  out << fmt::format(
      "\n\u2500\u2500 disk \u2500\u2500\n"
      "  pixels   {:>8.1f} MB / 5120 MB\n"
      "  database {:>8.1f} MB (uncapped, managed)\n",
      static_cast<double>(status.pixel_bytes) / kBytesPerMegabyte,
      static_cast<double>(status.db_bytes) / kBytesPerMegabyte);
  out << fmt::format(
      "\n\u2500\u2500 today \u2500\u2500\n"
      "  active {:.2f} h   (battery red line is reached at 4.04 h/day)\n"
      "  injection {}   {} served\n",
      status.active_hours_today, status.injection_enabled ? "on" : "OFF", status.injections_today);
  // The probe runs only when injection is on. It sends its own requests to the default socket
  // path, not to the socket passed to daemon_section.
  if (status.injection_enabled) session_start_probe(sources, out);
  // The two formats line up: "stopped" pads the count to 4 and appends x, "skipped" pads it to 5,
  // so a count of 12 gives "stopped   12x" and "skipped    12".
  for (const auto& [name, count] : status.skips) {
    if (is_stop_reason(name)) {
      out << fmt::format("  stopped {:>4}x  {}\n", count, name);
    } else {
      out << fmt::format("  skipped {:>5}  {}\n", count, name);
    }
  }
  if (status.skips.empty()) out << "  no captures skipped\n";
}

}  // namespace

// Returns a copy of the status so the caller can take its tier list. Returns nullopt when the
// daemon cannot be reached or answers with another kind of reply; the reason is printed in both
// cases.
std::optional<Response::Status> daemon_section(const DoctorSources& sources, const std::filesystem::path& socket,
                                               std::ostream& out) {
  auto reply = vesk_server::request(socket, vesk_server::proto::Request::Status{}, kFirstStatusTimeout);
  if (!reply) {
    print_unreachable(sources, reply.error(), socket, out);
    return std::nullopt;
  }
  // get_if yields null when the reply holds a response kind other than Status.
  const auto* status = reply->get_if<Response::Status>();
  if (status == nullptr) {
    out << fmt::format("  unexpected reply: {}\n", reply->debug());
    return std::nullopt;
  }
  print_status(sources, *status, out);
  return *status;
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
