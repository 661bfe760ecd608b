// The one-off runs' gates, read as the regular passes read them, and their relation batch.
#include "cli/tiers/run_gates.h"

#include "vesk_base/try.h"
#include "vesk_daemon/cli/tier_runs.h"
#include "vesk_daemon/tiers.h"
#include "vesk_relate/hosted/hosted.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {

// Being held by unfinished setup prints the onboarding line whatever the tier; any other hold
// prints the tier's `off_line`.
std::optional<std::string_view> held_run_line(vesk_store::StoreReader& store, std::string_view switch_key,
                                              std::string_view off_line) {
  const auto held = tier_held(store, switch_key);
  if (!held) return std::nullopt;
  return *held == kHeldSetupNotFinished ? kOnboardingNotFinished : off_line;
}

// The blocklist is loaded afresh on each call, so a preview and a run both follow the current
// rules.
Result<std::optional<RelateBatch>> next_relation_batch(vesk_store::StoreReader& store) {
  const auto rules = VESK_TRY(store.load_blocklist());
  return VESK_TRY(relate_batch(store, rules, vesk_relate::hosted::kHostedName));
}

}  // namespace vesk_daemon::cli::commands
