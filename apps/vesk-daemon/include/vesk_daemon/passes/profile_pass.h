// The profile pass: the highest-ranked servable things and the links between them go to the
// hosted profile writer on a thread of its own; the written profile is stored on the main loop and
// only the newest profiles are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "vesk_daemon/error.h"
#include "vesk_daemon/keychain_access.h"
#include "vesk_daemon/passes/off_loop.h"
#include "vesk_graph/ranked.h"
#include "vesk_graph/ranking_cache.h"
#include "vesk_relate/error.h"
#include "vesk_relate/hosted/config.h"
#include "vesk_relate/profile.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/store.h"

namespace vesk_daemon {

class Daemon;

inline constexpr std::string_view kProfileExtractor = "profile-hosted-1";
// Facts sent at most, and edges looked at per fact.
inline constexpr std::size_t kProfileFacts = 64;
inline constexpr std::size_t kProfileEdgesPerFact = 8;
// Ranked candidates the facts are chosen from.
inline constexpr std::size_t kProfileCandidates = 200;
// Profiles kept after each stored one.
inline constexpr std::int64_t kProfilesKept = 20;

struct ProfileInputs {
  std::vector<vesk_relate::profile::Fact> facts;
  std::vector<vesk_relate::profile::Link> links;
};

// Facts: the first servable candidates with their labels; links: the relations among them, as the
// first edges of each fact name them (an edge among the first of both ends is listed twice).
Result<ProfileInputs> profile_inputs(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                     const vesk_graph::RankingCache& cache, std::int64_t now_ms,
                                     std::vector<vesk_graph::Ranked> candidates);

// What the writing thread sends back, once.
struct ProfileReply {
  ProfileInputs inputs;
  std::expected<vesk_relate::profile::Outcome, vesk_relate::RelateError> result;
};

class ProfilePass {
 public:
  using Settings = std::pair<vesk_relate::hosted::Config, std::string>;

  // `config` is what the relation credential found while the daemon runs is used with.
  explicit ProfilePass(KeychainAccess access = KeychainAccess::system(), vesk_relate::hosted::Config config = {});

  bool running() const { return thread_.running(); }
  void start(Daemon& daemon, std::int64_t now_ms);
  // True exactly when a new profile was stored by this call.
  bool collect(Daemon& daemon, std::int64_t now_ms);

 private:
  std::optional<Settings> choose_settings(Daemon& daemon);

  KeychainAccess access_;
  vesk_relate::hosted::Config config_;
  OffLoop<ProfileReply> thread_;
};

}  // namespace vesk_daemon
