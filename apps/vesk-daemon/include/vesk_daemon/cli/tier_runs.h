// The hosted tiers' previews and one-off runs: what a pass would send, and one pass run by hand
// with its result printed and nothing stored. Each reads through a read-only handle only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "vesk_daemon/error.h"
#include "vesk_daemon/keychain_access.h"
#include "vesk_embed/hosted.h"
#include "vesk_relate/hosted/config.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon::cli::commands {

// The printed lines of the one-off runs when a gate of the regular pass holds.
inline constexpr std::string_view kOnboardingNotFinished =
    "onboarding is not finished \u2014 finish it in the vesk app first\n";
inline constexpr std::string_view kRelationsOff = "relations is off \u2014 `veskd relations --on` first\n";
inline constexpr std::string_view kProfileOff = "profile is off \u2014 `veskd profile --on` first\n";
inline constexpr std::string_view kNoCredential = "no credential \u2014 run `veskd relate-key`\n";

// The screen-text lines the next relation pass would send, and where. Sends nothing.
Result<void> relations_preview(vesk_store::StoreReader& store, const vesk_relate::hosted::Config& config,
                               std::FILE* out);

// One relation extraction now: the model's raw reply and, for each entity and relation, what the
// pass would do with it. Held like the pass (setup unfinished, switch off, no credential); a failed
// request is the error.
Result<void> relations_once(vesk_store::StoreReader& store, const vesk_relate::hosted::Config& config,
                            const KeychainAccess& access, std::FILE* out);

// The entity labels the next embedding pass would send, and where. Sends nothing.
Result<void> embeddings_preview(vesk_store::StoreReader& store, const vesk_embed::hosted::Config& config,
                                std::FILE* out);

// One profile written now from the graph at `now_ms` and printed with its counts. Held like the
// pass; a failed request is the error.
Result<void> profile_once(vesk_store::StoreReader& store, const vesk_relate::hosted::Config& config,
                          const KeychainAccess& access, std::int64_t now_ms, std::FILE* out);

}  // namespace vesk_daemon::cli::commands
