// Resolving and reopening open items.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_store/open_items/lifecycle.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

namespace {

// Only these two node types have a lifecycle. Any other type, or a missing node, returns false
// with nothing written.
bool is_open_item_type(std::string_view type) noexcept { return type == "task" || type == "open_question"; }

}  // namespace

Result<bool> OpenItemsWrites::set_open_item_lifecycle(vesk_types::NodeId node, std::string_view state,
                                                      vesk_types::FrameId source_frame, std::int64_t at_ms) {
  const bool resolve = state == knowledge::LIFECYCLE_RESOLVED;
  // Any state other than resolved or reopened returns false before a transaction is opened.
  if (!resolve && state != knowledge::LIFECYCLE_REOPENED) return false;

  auto& conn = connection();
  // One transaction covers reading the node and its latest event, the update, and the event
  // insert. An event row is therefore committed only together with the change it records.
  auto tx = VESK_TRY(conn.transaction());

  using NodeRow = std::tuple<std::string, std::optional<std::int64_t>, std::optional<std::int64_t>>;
  auto row = VESK_TRY(
      conn.one<NodeRow>("SELECT node_type, retired_at_ms, retired_into_id FROM nodes WHERE id = ?1", node.value));
  if (!row || !is_open_item_type(std::get<0>(*row))) return false;  // the guard rolls back
  const bool retired = std::get<1>(*row).has_value();
  const bool merged = std::get<2>(*row).has_value();

  // The state of the most recent lifecycle event, or empty when the node has none. A reopen
  // requires it to be resolved.
  auto latest = VESK_TRY(conn.one<std::string>(
      "SELECT state FROM node_lifecycle_events WHERE node_id = ?1 ORDER BY changed_at_ms DESC, id DESC LIMIT 1",
      node.value));

  std::int64_t changed = 0;
  if (resolve) {
    // Resolving a node that is already retired changes nothing and returns false.
    if (!retired) {
      auto r = VESK_TRY(conn.execute("UPDATE nodes SET retired_at_ms = ?2 WHERE id = ?1 AND retired_at_ms IS NULL",
                                     node.value, at_ms));
      changed = r;
    }
  } else if (retired && !merged && latest == knowledge::LIFECYCLE_RESOLVED) {
    // Only a resolution is undone here: a node retired by a merge stays with its survivor.
    auto r = VESK_TRY(conn.execute(
        "UPDATE nodes SET retired_at_ms = NULL WHERE id = ?1 AND retired_at_ms IS NOT NULL AND retired_into_id IS NULL",
        node.value));
    changed = r;
  }

  // An event is written only when a row actually changed, so resolving twice records a single
  // event.
  if (changed > 0) {
    VESK_TRY(conn.execute(
        "INSERT INTO node_lifecycle_events (node_id, state, changed_at_ms, source_frame_id) VALUES (?1, ?2, ?3, ?4)",
        node.value, state, at_ms, source_frame.value));
  }
  VESK_TRY(tx.commit());
  return changed > 0;
}

}  // namespace vesk_store::detail
