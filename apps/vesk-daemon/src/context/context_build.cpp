// Building the current agent context.
#include "vesk_daemon/context/context_build.h"

#include "vesk_base/try.h"
#include "vesk_daemon/daemon.h"
#include "vesk_daemon/delivery/reconciliation.h"

namespace vesk_daemon::context {

std::optional<vesk_graph::inject::Injection> build_global(Daemon&, const vesk_store::blocklist::Blocklist&,
                                                         const vesk_graph::RankingCache&, std::int64_t) {
  return std::nullopt;
}

}  // namespace vesk_daemon::context

namespace vesk_daemon {

std::optional<vesk_graph::inject::Injection> LoopSteps::build_injection(Daemon& daemon,
                                                                         const vesk_store::blocklist::Blocklist& rules,
                                                                         const vesk_graph::RankingCache& ranking,
                                                                         std::int64_t now_ms) {
  return context::build_global(daemon, rules, ranking, now_ms);
}

Result<std::size_t> LoopSteps::reconcile_receipts(Daemon& daemon, vesk_engine_store::EngineStore& engine) {
  return VESK_TRY(vesk_daemon::reconcile_receipts(daemon.store, engine));
}

}  // namespace vesk_daemon
