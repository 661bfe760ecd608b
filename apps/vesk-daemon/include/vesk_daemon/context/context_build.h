// Building the current agent context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vesk_daemon/error.h"
#include "vesk_engine_store/engine_store.h"
#include "vesk_graph/inject/injection.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_store/blocklist/blocklist.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::context {

// The global agent context from these rules and this cache, or none.
std::optional<vesk_graph::inject::Injection> build_global(Daemon& daemon, const vesk_store::blocklist::Blocklist& rules,
                                                         const vesk_graph::RankingCache& ranking, std::int64_t now_ms);

}  // namespace vesk_daemon::context
