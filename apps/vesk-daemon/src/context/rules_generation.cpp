// The privacy rules together with their generation.
#include "vesk_daemon/context/rules_generation.h"

#include <cassert>

namespace vesk_daemon {

// The generation is read while the blocklist lock is held. install_rules raises it under the same
// lock, so the rules and the number always belong together.
std::optional<RulesAtGeneration> rules_with_generation(SharedState& shared) {
  auto held = shared.blocklist.lock();
  if (!held) return std::nullopt;
  return RulesAtGeneration{**held, shared.rules_generation.load(std::memory_order_acquire)};
}

bool install_rules(SharedState& shared, BlocklistSnapshot rules) {
  assert(rules != nullptr);
  auto held = shared.blocklist.lock();
  if (!held) return false;
  **held = std::move(rules);
  // Raised before the lock is released, so a reader never pairs new rules with the old generation.
  shared.rules_generation.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

// Takes no lock. It only compares the stored generation with the stamp.
bool rules_current(const SharedState& shared, std::uint64_t generation) {
  return shared.rules_generation.load(std::memory_order_acquire) == generation;
}

}  // namespace vesk_daemon
