// A copy of the pointer to the current privacy rules, taken under their lock.
#include "vesk_daemon/shared_state.h"

namespace vesk_daemon {

std::optional<BlocklistSnapshot> rules_within(SharedState& shared) {
  auto held = shared.blocklist.lock();
  if (!held) return std::nullopt;
  return **held;
}

}  // namespace vesk_daemon
