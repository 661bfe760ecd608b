// Choosing the next interjection: the walk over the recent reopened commitments, blockers and open
// questions under the user's delivery policy, a hold receipt for every candidate it declines, and
// the package filed for the one it chooses. Runs with the serving store and the delivery database
// both locked, so that choosing an item and filing its package are one step no other request can
// come between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_engine_store/engine_store.h"
#include "vesk_store/blocklist/blocklist.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon::socket::interjections {

// Seven days: an older transition is stale, and the walk looks no further back.
inline constexpr std::int64_t kStaleAfterMs = 604'800'000;
inline constexpr std::size_t kCandidateLimit = 32;

// The chosen item, its package filed.
struct Delivered {
  std::int64_t node_id = 0;
  std::string label;
  std::string package_id;
  std::string_view state_class;  // "commitment", "blocker" or "open_question"
  std::string scope_key_hash;
  std::optional<std::int64_t> subject_node_id;
};
// No candidate may be brought to the user now.
struct NothingToDeliver {};
// A read or write the walk cannot do without failed; receipts already written stay.
struct RouteFailed {
  std::string error;
};
// The chosen item's package could not be filed, so nothing is delivered.
struct PersistFailed {
  std::string error;
};
using WalkResult = std::variant<Delivered, NothingToDeliver, RouteFailed, PersistFailed>;

struct WalkInput {
  bool interruption_safe = false;
  std::uint8_t local_hour = 12;
  std::int64_t now_ms = 0;
};

WalkResult walk(vesk_store::StoreReader& store, vesk_engine_store::EngineStore& engine,
                const vesk_store::blocklist::Blocklist& rules, const WalkInput& input);

}  // namespace vesk_daemon::socket::interjections
