// The ranking cache after a merge: the node merged away leaves it, the survivor is reloaded.
#pragma once

#include "vesk_store/merges/merge_outcome.h"

namespace vesk_daemon {
class Daemon;
}

namespace vesk_daemon::writes::review {

// Skipped when the cache's lock is poisoned; a failed reload of the survivor is ignored.
void merged_in_cache(Daemon& daemon, const vesk_store::knowledge::MergeOutcome::Merged& merged);

}  // namespace vesk_daemon::writes::review
