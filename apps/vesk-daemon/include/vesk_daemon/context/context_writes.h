// What agent-context requests leave for the main loop: a bounded number of queued writes, and one
// coalesced rebuild of the current context after transitions were served.
#pragma once

#include <cstdint>

#include "vesk_daemon/shared_state.h"

namespace vesk_daemon {

class Daemon;

// Agent-context writes (delivered packages, agent work scopes) that may wait in the queue at once.
inline constexpr std::uint32_t kQueuedContextWritesMax = 64;

// Takes a place for one write; false when the queue already holds the most it may.
bool reserve_context_write(SharedState& shared);
// Gives a place back once its write has run (never below zero).
void release_context_write(SharedState& shared);

// Asks the main loop to rebuild the current context; any number of asks before it runs make one
// rebuild.
void want_context_rebuild(SharedState& shared);

// On the main loop: when a rebuild was asked for, rebuilds the current context without raising
// the context generation (scoped contexts stay current). Nothing when none was asked for.
void rebuild_if_wanted(Daemon& daemon, std::int64_t now_ms);

}  // namespace vesk_daemon
