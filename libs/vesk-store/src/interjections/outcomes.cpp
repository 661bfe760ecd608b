// Interjection outcomes: appending them, counting them, and the items still held back.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "vesk_base/try.h"
#include "vesk_store/interjections/held_back.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

// Bound values are signed 64-bit, so a limit above INT64_MAX is clamped rather than wrapping to a
// negative number. For example, UINT64_MAX becomes 9223372036854775807.
std::int64_t sql_limit(std::uint64_t n) noexcept {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(n > kMax ? kMax : n);
}

// The message names the table, for example "unreadable row in interjection_outcomes".
vesk_sqlite::Error unreadable_row(std::string_view what) {
  constexpr int kMismatch = 20;  // SQLITE_MISMATCH
  return vesk_sqlite::Error{kMismatch, kMismatch, fmt::format("unreadable row in {}", what)};
}

// Used for nullable columns: a NULL passes, and so does the wanted type.
bool is_optional_of(int type, int wanted) noexcept { return type == SQLITE_NULL || type == wanted; }

}  // namespace

Result<std::int64_t> InterjectionsWrites::record_interjection_outcome(
    std::optional<NodeId> node, std::string_view item_kind, std::string_view outcome, std::optional<double> confidence,
    std::optional<std::int64_t> sources, std::int64_t at_ms) {
  // An absent node is stored as NULL.
  std::optional<std::int64_t> node_id;
  if (node) node_id = node->value;
  auto& conn = connection();
  VESK_TRY(
      conn.execute("INSERT INTO interjection_outcomes (node_id, item_kind, outcome, confidence, sources, at_ms) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                   node_id, item_kind, outcome, confidence, sources, at_ms));
  // The id of the row just inserted, read on the same connection right after the insert.
  return conn.last_insert_rowid();
}

Result<std::vector<std::pair<std::string, std::int64_t>>> InterjectionsReads::interjection_outcome_counts(
    std::int64_t since_ms) {
  // since_ms is inclusive. An outcome with no rows in range is absent rather than zero. Without an
  // ORDER BY, the pairs come in no fixed order.
  auto rows = VESK_TRY(connection().query<std::tuple<std::string, std::int64_t>>(
      "SELECT outcome, COUNT(*) FROM interjection_outcomes WHERE at_ms >= ?1 GROUP BY outcome", since_ms));
  std::vector<std::pair<std::string, std::int64_t>> counts;
  counts.reserve(rows.size());
  for (auto& [outcome, count] : rows) counts.emplace_back(std::move(outcome), count);
  return counts;
}

// The inner join drops outcomes whose node_id is NULL or names no node row. The label prefers
// display_label over label. Rows come newest first, at most limit of them. If two outcomes share
// an at_ms, the one with the higher id counts as later.
Result<std::vector<knowledge::HeldBack>> InterjectionsReads::held_back_interjections(std::int64_t since_ms,
                                                                                     std::uint64_t limit) {
  // A hold-back counts only while it is its node's latest outcome (by time, then id): a card shown
  // or dismissed afterwards is no longer waiting for the review.
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT o.node_id, o.item_kind, o.confidence, o.sources, o.at_ms, COALESCE(n.display_label, n.label) "
      "FROM interjection_outcomes AS o JOIN nodes AS n ON n.id = o.node_id "
      "WHERE o.at_ms >= ?1 AND o.outcome = 'held_back' "
      "AND NOT EXISTS (SELECT 1 FROM interjection_outcomes AS later WHERE later.node_id = o.node_id "
      "AND (later.at_ms > o.at_ms OR (later.at_ms = o.at_ms AND later.id > o.id))) "
      "ORDER BY o.at_ms DESC, o.id DESC LIMIT ?2"));
  VESK_TRY(stmt.bind_all(since_ms, sql_limit(limit)));
  std::vector<knowledge::HeldBack> items;
  VESK_TRY(stmt.each([&items](const vesk_sqlite::Statement& row) -> vesk_sqlite::Result<void> {
    // A single row with an unexpected column type fails the whole read; no row is skipped.
    if (row.column_type(0) != SQLITE_INTEGER || row.column_type(1) != SQLITE_TEXT ||
        !is_optional_of(row.column_type(2), SQLITE_FLOAT) || !is_optional_of(row.column_type(3), SQLITE_INTEGER) ||
        row.column_type(4) != SQLITE_INTEGER || !is_optional_of(row.column_type(5), SQLITE_TEXT)) {
      return std::unexpected(unreadable_row("interjection_outcomes"));
    }
    // Fields are filled in column order; columns 2, 3 and 5 become empty optionals when NULL.
    items.push_back(knowledge::HeldBack{NodeId{row.column_int64(0)}, row.column_text(1),
                                        row.column<std::optional<double>>(2),
                                        row.column<std::optional<std::int64_t>>(3), row.column_int64(4),
                                        row.column<std::optional<std::string>>(5)});
    return {};
  }));
  return items;
}

}  // namespace vesk_store::detail
