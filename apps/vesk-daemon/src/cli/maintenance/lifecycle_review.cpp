// The stored lifecycle observations, newest first, for the user's own review.
#include <fmt/format.h>

#include <algorithm>

#include "vesk_base/try.h"
#include "vesk_daemon/cli/maintenance_commands.h"
#include "vesk_daemon/cli/number_argument.h"
#include "vesk_store/key.h"
#include "vesk_store/open_items/lifecycle.h"
#include "vesk_store/store.h"

namespace vesk_daemon::cli::commands {

// The optional second argument is the row count: none gives 100, "5000" is clamped to 1000, and
// text that unsigned_argument rejects returns its error before the store is opened.
Result<void> handle_lifecycle_review_command(std::span<const std::string> arguments) {
  constexpr std::uint64_t kDefaultRows = 100;
  constexpr std::uint64_t kMostRows = 1000;
  std::uint64_t limit = kDefaultRows;
  if (arguments.size() >= 2) {
    auto given = unsigned_argument(arguments[1]);
    if (!given) return std::unexpected(Error(std::move(given.error())));
    limit = *given;
  }
  const auto key = VESK_TRY(vesk_store::key::SqlKey::fetch_or_create("vesk.store.user"));
  auto store = VESK_TRY(vesk_store::StoreReader::open_readonly_default(key));
  // The clamp is done in unsigned arithmetic first, so the cast to a signed count is always in
  // range.
  const auto rows = VESK_TRY(store.lifecycle_observations(static_cast<std::int64_t>(std::min(limit, kMostRows))));
  if (rows.empty()) {
    fmt::print("No lifecycle candidates have been observed yet.\n");
    return {};
  }
  fmt::print("{} encrypted lifecycle observation(s), newest first\n", rows.size());
  fmt::print("labels are printed only because you requested this local review\n\n");
  for (const auto& row : rows) {
    // A missing matched node prints "none", and a missing source frame prints "forgotten".
    const std::string matched = row.matched_node_id ? std::to_string(row.matched_node_id->value) : "none";
    const std::string frame = row.source_frame_id ? std::to_string(row.source_frame_id->value) : "forgotten";
    // Confidence prints with two decimals, so 0.876 shows as 0.88.
    fmt::print("[{}] {:.2f} {} · {} · {}\n  label: {}\n  matched node: {} · source frame: {}\n\n", row.observed_at_ms,
               row.confidence, row.node_type, row.requested_state, row.outcome, row.label, matched, frame);
  }
  return {};
}

}  // namespace vesk_daemon::cli::commands
