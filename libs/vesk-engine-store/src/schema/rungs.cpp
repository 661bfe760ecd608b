// The upgrades of engine.db from version 1 to 6. Shipped rungs are never edited: a change of
// format is a new rung.
#include <fmt/format.h>

#include "schema/rung.h"
#include "schema/tables.h"

namespace vesk_engine_store::detail {

namespace {

// Rebuilds the items table through a renamed copy, admitting `kinds` and mapping each old row
// through the given (item_kind, open_id) expressions.
std::string rebuild_items(std::string_view old_name, std::string_view kinds, std::string_view kind_expr,
                          std::string_view id_expr) {
  std::string batch = fmt::format("ALTER TABLE context_package_items RENAME TO {};\n", old_name);
  batch += tables::create_table("context_package_items", tables::items_body(kinds), false);
  batch += fmt::format(
      "INSERT INTO context_package_items (package_id, item_kind, open_id) "
      "SELECT package_id, {}, {} FROM {};\n"
      "DROP TABLE {};\n",
      kind_expr, id_expr, old_name, old_name);
  return batch;
}

}  // namespace

std::vector<Rung> store_rungs() {
  std::vector<Rung> rungs;
  rungs.push_back({2, rebuild_items("context_package_items_v1", tables::ITEM_KINDS_V2, "item_kind", "open_id")});
  // Evidence items were frames.
  rungs.push_back({3, rebuild_items("context_package_items_v2", tables::ITEM_KINDS_V3,
                                    "CASE item_kind WHEN 'evidence' THEN 'frame' ELSE item_kind END", "open_id")});
  // Session messages used to ride as frames with negated ids.
  rungs.push_back({4, rebuild_items("context_package_items_v3", tables::ITEM_KINDS_V4,
                                    "CASE WHEN item_kind = 'frame' AND open_id < 0 THEN 'message' ELSE item_kind END",
                                    "CASE WHEN item_kind = 'frame' AND open_id < 0 THEN -open_id ELSE open_id END")});
  rungs.push_back({5, tables::create_table("context_package_delivery_transitions", tables::DELIVERY_TRANSITIONS, true)});

  // Receipts become a history: several per transition, ids in the order of the decisions.
  std::string receipts =
      "DROP INDEX IF EXISTS idx_delivery_receipts_transition;\n"
      "ALTER TABLE delivery_receipts RENAME TO delivery_receipts_v5;\n";
  receipts += tables::create_table("delivery_receipts", tables::RECEIPTS, false);
  receipts +=
      "INSERT INTO delivery_receipts (transition_id, route, reason_code, decided_at_ms, retry_after_ms) "
      "SELECT transition_id, route, reason_code, decided_at_ms, retry_after_ms FROM delivery_receipts_v5 "
      "ORDER BY decided_at_ms, transition_id;\n"
      "DROP TABLE delivery_receipts_v5;\n";
  receipts += tables::RECEIPTS_INDEX;
  receipts += "\n";
  receipts += tables::create_table("policy_params", tables::POLICY_PARAMS, true);
  receipts += tables::create_table("context_package_item_features", tables::FEATURES, true);
  rungs.push_back({6, std::move(receipts)});
  return rungs;
}

}  // namespace vesk_engine_store::detail
