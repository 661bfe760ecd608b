// Stances per item kind, and the reset of everything learned from interjections.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Rows come back sorted by item_kind as (kind, stance) pairs, with the strings moved out of the
// query tuples.
Result<std::vector<std::pair<std::string, std::string>>> InterjectionsReads::interjection_kind_policy() {
  auto rows = VESK_TRY(connection().query<std::tuple<std::string, std::string>>(
      "SELECT item_kind, stance FROM interjection_kind_policy ORDER BY item_kind"));
  std::vector<std::pair<std::string, std::string>> policy;
  policy.reserve(rows.size());
  for (auto& [kind, stance] : rows) policy.emplace_back(std::move(kind), std::move(stance));
  return policy;
}

// A present stance inserts or overwrites the kind's single row along with its time. nullopt
// deletes that row, leaving the kind with no stance. Deleting a kind that has no row is not an
// error.
Result<void> InterjectionsWrites::set_interjection_kind_stance(std::string_view item_kind,
                                                               std::optional<std::string_view> stance,
                                                               std::int64_t at_ms) {
  auto& conn = connection();
  // One row per kind, so a kind is never both muted and encouraged.
  VESK_TRY(stance
               ? conn.execute("INSERT INTO interjection_kind_policy (item_kind, stance, at_ms) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (item_kind) DO UPDATE SET stance = excluded.stance, at_ms = excluded.at_ms",
                              item_kind, *stance, at_ms)
               : conn.execute("DELETE FROM interjection_kind_policy WHERE item_kind = ?1", item_kind));
  return {};
}

Result<std::uint64_t> InterjectionsWrites::reset_interjection_learning() {
  auto& conn = connection();
  // The commit is reached only when both deletes succeed.
  auto tx = VESK_TRY(conn.transaction());
  auto outcomes = VESK_TRY(conn.execute("DELETE FROM interjection_outcomes"));
  auto stances = VESK_TRY(conn.execute("DELETE FROM interjection_kind_policy"));
  VESK_TRY(tx.commit());
  // Sums what the two deletes return. For example, 12 outcome rows and 3 policy rows give 15.
  return static_cast<std::uint64_t>(outcomes + stances);
}

}  // namespace vesk_store::detail
