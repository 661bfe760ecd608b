// The daemon program's entry: command words, dispatch and the exit status.
#include "vesk_daemon/entry.h"

namespace vesk_daemon {

int run(int, char**) { return 0; }

}  // namespace vesk_daemon
