// Taking the stored privacy rules into force: install first, rebuild after.
#include "writes/privacy/reload_rules.h"

#include <memory>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_daemon/context/rules_generation.h"
#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes::privacy {

vesk_store::Result<void> reload_rules(Daemon& daemon, std::int64_t now_ms) {
  auto rules = VESK_TRY(daemon.store.load_blocklist());
  // A poisoned holder keeps its old snapshot: the rules still take effect at the next reload or
  // start, and the reload itself has done its part.
  (void)install_rules(*daemon.shared, std::make_shared<const vesk_store::blocklist::Blocklist>(std::move(rules)));
  daemon.rebuild_injection(now_ms);
  return {};
}

}  // namespace vesk_daemon::writes::privacy
