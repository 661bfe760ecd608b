// The accessibility and window geometry check that VESK_AX_CHECK runs once at start-up.
#pragma once

namespace vesk_daemon {

// Prints what accessibility and the window list report for the windows on screen. The check's
// report arrives with the command line's diagnostics; until then it prints nothing.
void run_accessibility_check();

}  // namespace vesk_daemon
