// Taking the stored privacy rules into force after one of them changed.
#pragma once

#include <cstdint>

#include "vesk_store/error.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes::privacy {

// Loads every enabled rule, installs them as the current snapshot and then rebuilds the agent
// context, so that no context is built under the old rules once the reload returns. A failed
// load changes nothing in memory (the stored change stays) and is the error.
vesk_store::Result<void> reload_rules(Daemon& daemon, std::int64_t now_ms);

}  // namespace vesk_daemon::writes::privacy
