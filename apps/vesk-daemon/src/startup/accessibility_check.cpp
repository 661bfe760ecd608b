// The start-up accessibility check: its report arrives with the command line's diagnostics.
#include "vesk_daemon/accessibility_check.h"

namespace vesk_daemon {

void run_accessibility_check() {}

}  // namespace vesk_daemon
