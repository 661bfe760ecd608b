// The context packages filed for the user: the scope keys they are filed under and the one way a
// package delivered to the user is recorded with its pending receipts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vesk_engine_store/engine_store.h"
#include "vesk_engine_store/package.h"

namespace vesk_daemon::socket {

// How long a package for the user is kept: 30 days.
inline constexpr std::int64_t kHumanPackageLifetimeMs = 2'592'000'000;

// The scope of an interjection about one semantic state: BLAKE3 of "semantic-scope:" and its key.
std::string semantic_scope_hash(std::string_view stable_key);
// The one scope every delivery the application routes to the user shares.
std::string human_search_scope_hash();

// A package for the user made now under the policy version: the compiler version stamped, kept
// for 30 days, its identifier and item lists still to be filled.
vesk_engine_store::PackageManifest human_manifest(std::string scope_key_hash, std::string policy_version,
                                                  std::int64_t now_ms);

// Records the package and its delivery to the user now; each covered transition gets a pending
// receipt until the user's outcome confirms it.
vesk_store::Result<void> file_for_human(vesk_engine_store::EngineStore& engine,
                                        const vesk_engine_store::PackageManifest& manifest,
                                        std::span<const std::int64_t> transitions, std::int64_t now_ms);

}  // namespace vesk_daemon::socket
