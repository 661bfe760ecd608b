// One profile written by hand from the ranked graph and printed with its counts. Nothing is
// stored: the daemon's own pass writes the profile it keeps.
#include <fmt/format.h>

#include <span>
#include <utility>

#include "cli/tiers/run_gates.h"
#include "vesk_base/debug_text.h"
#include "vesk_base/try.h"
#include "vesk_daemon/cli/tier_runs.h"
#include "vesk_daemon/passes/profile_pass.h"
#include "vesk_daemon/tiers.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_relate/profile.h"
#include "vesk_store/blocklist.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {
namespace {

// The same config key that tier_commands.cpp's kProfile switches.
constexpr std::string_view kProfileSwitch = "profile.enabled";

// The body comes first, then the kept count. The refused and cut lines appear only when their
// counts are above zero.
void print_written(const vesk_relate::profile::Written& written, std::FILE* out) {
  fmt::print(out, "{}\n\n", written.body);
  fmt::print(out, "{} claim(s) kept, citing {} thing(s) in your graph\n", written.accepted, written.cited.size());
  if (written.refused > 0) {
    fmt::print(out, "{} claim(s) REFUSED for citing something not in the input\n", written.refused);
  }
  if (written.cut > 0) {
    fmt::print(out, "{} claim(s) dropped from the end \u2014 the injection carries at most {} characters of profile\n",
               written.cut, vesk_relate::profile::kBodyBudgetBytes);
  }
  fmt::print(out, "\nNothing was stored. The daemon's own pass writes it.\n");
}

// Each refused claim is shown with what it cited (quoted), or with a note that it cited nothing,
// followed by its text.
void print_refused(std::span<const vesk_relate::profile::Refused> refused, std::FILE* out) {
  fmt::print(out, "nothing survived: {} claim(s) cited something not in the input\n\n", refused.size());
  for (const auto& claim : refused) {
    if (claim.cite) {
      fmt::print(out, "  cited {}, which is not in your graph\n", vesk_base::debug_quoted(*claim.cite));
    } else {
      fmt::print(out, "  cited nothing at all\n");
    }
    fmt::print(out, "    {}\n", claim.text);
  }
}

}  // namespace

// The gates come in order: held switch or setup, then credential, then facts. Each gate that stops
// the run prints a line and returns success, so a stopped run is not an error.
Result<void> profile_once(vesk_store::StoreReader& store, const vesk_relate::hosted::Config& config,
                          const KeychainAccess& access, std::int64_t now_ms, std::FILE* out) {
  if (auto held = held_run_line(store, kProfileSwitch, kProfileOff)) {
    fmt::print(out, "{}", *held);
    return {};
  }
  const auto credential = profile_tier_live(store, access).usable_credential();
  if (!credential) {
    fmt::print(out, "{}", kNoCredential);
    return {};
  }
  const auto rules = VESK_TRY(store.load_blocklist());
  const auto cache = VESK_TRY(vesk_graph::RankingCache::warm(store));
  // Candidates are the ranking cache's top kProfileCandidates at now_ms; profile_inputs then
  // filters them under the blocklist.
  auto candidates = cache.top(now_ms, kProfileCandidates);
  const auto inputs = VESK_TRY(profile_inputs(store, rules, cache, now_ms, std::move(candidates)));
  // With no fact the writer sends nothing; saying so beats a count of zero refused claims.
  if (inputs.facts.empty()) {
    fmt::print(out, "nothing to send\n");
    return {};
  }
  fmt::print(out, "sending {} label(s) and {} link(s) \u2014 NAMES only, no screen text\u2026\n\n", inputs.facts.size(),
             inputs.links.size());
  // Flushed so the "sending" line shows before the blocking model call.
  std::fflush(out);
  const auto outcome = VESK_TRY(vesk_relate::profile::write(config, *credential, inputs.facts, inputs.links));
  // A write yields either a written profile or only the list of refused claims, and each gets its
  // own printer.
  if (outcome.written) {
    print_written(*outcome.written, out);
  } else {
    print_refused(outcome.refused, out);
  }
  return {};
}

}  // namespace vesk_daemon::cli::commands
