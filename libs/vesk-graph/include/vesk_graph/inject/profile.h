#pragma once
// Whether the current work profile may be shown to an agent, and as what text.

#include <cstdint>
#include <optional>
#include <string>

#include "vesk_graph/store_reader.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/error.h"

namespace vesk_graph::inject {

// Older profiles are not shown.
inline constexpr std::int64_t kProfileMaxAgeMs = 3'888'000'000;  // 45 days
// Longer profiles are not shown.
inline constexpr std::uint64_t kProfileMaxTokens = 150;

// The newest profile's body, trimmed, with one line feed: none when there is no profile, it is
// older than 45 days, it costs more than 150 tokens, or a node it cites has only blocked evidence
// among its newest 64 sightings. Only store errors fail.
vesk_store::Result<std::optional<std::string>> servable_profile(StoreReader& store,
                                                                const vesk_store::blocklist::Blocklist& blocklist,
                                                                std::int64_t now_ms);

}  // namespace vesk_graph::inject
