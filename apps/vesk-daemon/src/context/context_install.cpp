// Installing a current agent context that was built without publishing.
#include "vesk_daemon/context/context_install.h"

#include "vesk_daemon/context/rules_generation.h"

namespace vesk_daemon {

bool install_if_current(SharedState& shared, std::optional<vesk_graph::inject::Injection> context,
                        const BuildStamp& stamp) {
  auto current = shared.injection.lock();
  if (!current) return false;
  // Checked under the context's lock: a publication raises its generation before it takes this
  // lock, and a rules swap comes before the rebuild that publishes under the new rules.
  if (!rules_current(shared, stamp.rules_generation)) return false;
  if (shared.injection_generation.load(std::memory_order_acquire) != stamp.injection_generation) return false;
  **current = std::move(context);
  return true;
}

}  // namespace vesk_daemon
