// The privacy rules together with their generation: every swap of the rules raises it, so a
// context built under older rules is recognised and never installed over a newer one.
#pragma once

#include <cstdint>
#include <optional>

#include "vesk_daemon/shared_state.h"

namespace vesk_daemon {

// The rules a build starts from and the generation they belong to, read under one lock.
struct RulesAtGeneration {
  BlocklistSnapshot rules;
  std::uint64_t generation = 0;
};

// The current rules and their generation; none when the rules' lock is poisoned.
std::optional<RulesAtGeneration> rules_with_generation(SharedState& shared);

// Puts new rules in place and raises the generation under the same lock. The caller rebuilds the
// agent context afterwards (Daemon::rebuild_injection). False when the lock is poisoned: the old
// rules and generation stay.
bool install_rules(SharedState& shared, BlocklistSnapshot rules);

// Whether a build started under this generation still has the current rules.
bool rules_current(const SharedState& shared, std::uint64_t generation);

}  // namespace vesk_daemon
