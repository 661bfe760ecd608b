// The session-start probe: one agent-context request timed as a coding agent's session start
// would be, then the daemon's own counters of the real ones.
#include <fmt/format.h>

#include "cli/doctor/report_parts.h"
#include "vesk_proto/client.h"
#include "vesk_proto/socket_path.h"

namespace vesk_daemon::cli::diagnostics::doctor_report {

namespace {

using vesk_server::proto::Request;
using vesk_server::proto::Response;

constexpr std::string_view kIndent = "                  ";  // eighteen blanks, under the probe's figures

void print_real_traffic(const std::filesystem::path& socket, std::ostream& out) {
  auto reply = vesk_server::request(socket, Request::Status{}, kProbeTimeout);
  if (!reply) return;
  const auto* status = reply->get_if<Response::Status>();
  if (status == nullptr) return;
  if (status->injections_today == 0 && status->injection_worst_ms == 0) {
    out << fmt::format("{}no session start has asked this daemon yet\n", kIndent);
    return;
  }
  out << fmt::format("{}real traffic: {} over budget, worst {} ms\n", kIndent, status->injections_over_budget,
                     status->injection_worst_ms);
  out << fmt::format("{}{}\n", kIndent,
                     status->injections_over_budget != 0
                         ? "OVER \u2014 that many real session starts injected NOTHING"
                         : "every real session start this daemon served was inside the budget");
}

}  // namespace

void session_start_probe(const DoctorSources& sources, std::ostream& out) {
  const auto socket = vesk_server::default_socket_path();
  if (!socket) return;
  // No work scope: a scoped request would leave a work scope behind for the daemon to store, and
  // the doctor changes nothing. Unscoped, the daemon answers from its current context.
  const auto started = sources.monotonic();
  auto reply = vesk_server::request(*socket, Request::Inject{}, kProbeTimeout);
  const std::int64_t elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(sources.monotonic() - started).count();
  if (!reply) {
    out << fmt::format("  session start   could not ask the daemon ({})\n", reply.error().text());
    return;
  }
  const auto* inject = reply->get_if<Response::Inject>();
  if (inject == nullptr) {
    out << "  session start   the daemon answered something else\n";
    return;
  }
  const std::size_t body_bytes = inject->body ? inject->body->size() : 0;
  out << fmt::format("  session start   {} ms / {} ms budget, {} token(s), {} byte(s)\n", elapsed_ms,
                     kSessionStartBudgetMs, inject->tokens, body_bytes);
  std::string_view verdict = "ok";
  if (elapsed_ms > kSessionStartBudgetMs) {
    verdict = "OVER \u2014 a real session start times out and injects NOTHING";
  } else if (body_bytes == 0) {
    verdict = "in budget, but empty \u2014 this scope has no session-anchored evidence";
  }
  out << fmt::format("{}{}\n", kIndent, verdict);
  print_real_traffic(*socket, out);
}

}  // namespace vesk_daemon::cli::diagnostics::doctor_report
