// Keeping the ranking cache in step with a merge.
#include "writes/review/merged_in_cache.h"

#include <array>

#include "vesk_daemon/daemon.h"

namespace vesk_daemon::writes::review {

void merged_in_cache(Daemon& daemon, const vesk_store::knowledge::MergeOutcome::Merged& merged) {
  auto ranking = daemon.shared->ranking.lock();
  if (!ranking) return;
  (*ranking)->retire(merged.loser);
  const std::array survivor{merged.survivor};
  (void)(*ranking)->refresh_after_forget(daemon.store, survivor);
}

}  // namespace vesk_daemon::writes::review
