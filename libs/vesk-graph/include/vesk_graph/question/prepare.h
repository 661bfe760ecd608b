#pragma once
// Preparing the screen text a question sends to the answerer: the screen now, the screen now set
// against an earlier window, or a full-text search over a window. Only text whose frame the privacy
// rules let leave the machine is kept; the number and total length of snippets are capped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_graph/question/prepared.h"
#include "vesk_store/error.h"
#include "vesk_types/ids.h"

namespace vesk_store {
class StoreReader;
}
namespace vesk_store::blocklist {
class Blocklist;
}

namespace vesk_graph::ask {

inline constexpr std::uint64_t kSearchLimit = 96;
inline constexpr std::size_t kSnippetCap = 24;
inline constexpr std::size_t kCharacterCap = 6000;
inline constexpr std::size_t kSectionSnippetCap = 12;
inline constexpr std::size_t kSectionCharacterCap = 3000;
// The earlier window of a comparison ends this long before now, past the current screen's minute.
inline constexpr std::int64_t kRecentEdgeMs = 60'001;
inline constexpr std::int64_t kHourMs = 3'600'000;

// Search snippets of the window [since_ms, now_ms] for the question; a question about what the user
// was working on searches a fixed query, drops agent chrome and test code, and ranks by hand-off value.
vesk_store::Result<Prepared> prepare_since(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                           std::string_view question, std::int64_t now_ms, std::int64_t since_ms);

// The recognised lines of the newest frame of each display within the last minute.
vesk_store::Result<Prepared> prepare_current_screen(vesk_store::StoreReader& store,
                                                    const vesk_store::blocklist::Blocklist& rules, std::int64_t now_ms);

// "Latest capture" snippets of the screen now, then "Earlier capture" snippets of the `hours` before
// the last minute; none when either side has nothing to show.
vesk_store::Result<std::optional<Prepared>> prepare_comparison(vesk_store::StoreReader& store,
                                                               const vesk_store::blocklist::Blocklist& rules,
                                                               std::string_view question, std::int64_t now_ms,
                                                               std::int64_t hours);

// Whether the privacy rules let the frame's text leave the machine; a missing frame may not.
vesk_store::Result<bool> may_leave(vesk_store::StoreReader& store, const vesk_store::blocklist::Blocklist& rules,
                                   vesk_types::FrameId frame);

}  // namespace vesk_graph::ask
