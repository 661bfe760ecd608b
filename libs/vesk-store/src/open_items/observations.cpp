// The audit trail of lifecycle readings, applied or refused.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "label_key.h"
#include "vesk_base/try.h"
#include "vesk_store/open_items/lifecycle.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Returns true only when a new row went in. A reading repeated for the same source frame, label,
// node type and requested state is skipped by the ON CONFLICT clause and returns false. A state or
// outcome outside the vocabulary also returns false, without touching the database.
Result<bool> OpenItemsWrites::record_lifecycle_observation(std::string_view label, std::string_view node_type,
                                                           std::string_view requested_state, std::string_view outcome,
                                                           double confidence,
                                                           std::optional<vesk_types::NodeId> matched_node,
                                                           vesk_types::FrameId source_frame,
                                                           std::int64_t observed_at_ms) {
  // A malformed reading never reaches the table.
  if (!knowledge::is_lifecycle_state(requested_state) || !knowledge::is_observation_outcome(outcome)) return false;
  // The node id is unwrapped to its raw integer, and an absent match stays empty. The reader below
  // accepts NULL in this column.
  std::optional<std::int64_t> matched;
  if (matched_node) matched = matched_node->value;
  // Confidence is clamped into [0, 1] before storage; for example, 1.3 is stored as 1.0 and -0.2
  // as 0.0.
  auto r = VESK_TRY(connection().execute(
      "INSERT INTO lifecycle_observations (label, node_type, requested_state, outcome, matched_node_id, confidence, "
      "source_frame_id, observed_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT (source_frame_id, label, node_type, requested_state) DO NOTHING",
      open_items::detail::display_label(label), node_type, requested_state, outcome, matched,
      std::clamp(confidence, 0.0, 1.0), source_frame.value, observed_at_ms));
  // r is the changed-row count: 1 for a fresh insert, or 0 when the conflict clause skipped the
  // row.
  return r > 0;
}

// Rows come newest first, and equal timestamps are ordered by higher id. The LIMIT applies before
// the type checks below, so fewer than limit rows may come back.
Result<std::vector<knowledge::LifecycleObservation>> OpenItemsReads::lifecycle_observations(std::int64_t limit) {
  auto stmt = VESK_TRY(connection().prepared(
      "SELECT label, node_type, requested_state, outcome, matched_node_id, confidence, source_frame_id, "
      "observed_at_ms FROM lifecycle_observations ORDER BY observed_at_ms DESC, id DESC LIMIT ?1"));
  VESK_TRY(stmt.bind_all(limit));
  std::vector<knowledge::LifecycleObservation> rows;
  VESK_TRY(stmt.each([&rows](const vesk_sqlite::Statement& row) {
    auto is = [&row](int col, int type) { return row.column_type(col) == type; };
    auto is_or_null = [&row](int col, int type) {
      return row.column_type(col) == type || row.column_type(col) == SQLITE_NULL;
    };
    // Every column's storage type is checked before it is read. Only the matched node and the
    // source frame may be NULL; every other column must have exactly the listed type.
    if (!is(0, SQLITE_TEXT) || !is(1, SQLITE_TEXT) || !is(2, SQLITE_TEXT) || !is(3, SQLITE_TEXT) ||
        !is_or_null(4, SQLITE_INTEGER) || !is(5, SQLITE_FLOAT) || !is_or_null(6, SQLITE_INTEGER) ||
        !is(7, SQLITE_INTEGER)) {
      return;  // unreadable rows are left out of the review
    }
    knowledge::LifecycleObservation o;
    o.label = row.column_text(0);
    o.node_type = row.column_text(1);
    o.requested_state = row.column_text(2);
    o.outcome = row.column_text(3);
    // A NULL leaves the optional empty instead of producing a node id of 0.
    if (!row.column_is_null(4)) o.matched_node_id = vesk_types::NodeId{row.column_int64(4)};
    o.confidence = row.column_double(5);
    if (!row.column_is_null(6)) o.source_frame_id = vesk_types::FrameId{row.column_int64(6)};
    o.observed_at_ms = row.column_int64(7);
    rows.push_back(std::move(o));
  }));
  return rows;
}

}  // namespace vesk_store::detail
