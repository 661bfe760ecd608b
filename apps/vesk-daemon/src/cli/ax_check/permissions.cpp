// The permission report: what the session must offer the daemon, and where to switch it on.
#include <fmt/format.h>
#include <fmt/ostream.h>

#include "vesk_daemon/accessibility_bus.h"
#include "vesk_daemon/cli/diagnostics.h"

namespace vesk_daemon::cli::diagnostics {

void report_permissions(const std::filesystem::path& program, std::ostream& out) {
  fmt::print(out,
             "\n--- permissions (grant these once, to the daemon's session) ---\n"
             "Screen capture    — an X11 session: the daemon reads DISPLAY (a Wayland-only session cannot be captured)\n"
             "Accessibility     — the accessibility bus: {}\n"
             "                    (or your desktop's assistive technologies switch), then log in again\n"
             "\n"
             "For: {}\n"
             "\n"
             "Once, not once per build: both belong to the session, not to the program, so a\n"
             "rebuild needs nothing new.\n"
             "\n"
             "This command deliberately reports no status. A permission check here would\n"
             "answer for the terminal that launched it, not for the daemon — the two disagree,\n"
             "and the daemon's own log is what to read.\n",
             kAccessibilityBusSwitch, program.string());
}

}  // namespace vesk_daemon::cli::diagnostics
