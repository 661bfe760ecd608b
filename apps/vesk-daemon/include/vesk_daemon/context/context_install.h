// Installing a current agent context that was built without publishing: only while the privacy
// rules and the published context it was built against are still the current ones.
#pragma once

#include <cstdint>
#include <optional>

#include "vesk_daemon/shared_state.h"
#include "vesk_graph/inject/injection.h"

namespace vesk_daemon {

// What a build started from: the generation of its privacy rules and of the published context.
struct BuildStamp {
  std::uint64_t rules_generation = 0;
  std::uint64_t injection_generation = 0;
};

// Puts the context in place of the current one unless the rules were swapped or a context was
// published since the stamp was taken: a build from older rules or older data never replaces a
// newer one. True when it was installed; false too when the current context's lock is poisoned.
bool install_if_current(SharedState& shared, std::optional<vesk_graph::inject::Injection> context,
                        const BuildStamp& stamp);

}  // namespace vesk_daemon
