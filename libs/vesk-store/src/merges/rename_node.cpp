// Renaming a node: a new label and display label, the old label kept as a user alias.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"
#include "vesk_store/merges/rename_outcome.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;
using knowledge::RenameOutcome;

Result<RenameOutcome> MergesWrites::rename_node(NodeId node, std::string_view new_name, std::int64_t now_ms) {
  const std::string_view display = vesk_base::unicode::trim(new_name);
  if (display.empty()) return RenameOutcome::EmptyName{};
  const std::string label = vesk_base::unicode::to_lower(display);

  auto& conn = connection();
  // The checks read outside the transaction; only the writer Store renames, one write at a time.
  using Current = std::tuple<std::string, std::string>;
  auto current = VESK_TRY(
      conn.one<Current>("SELECT node_type, label FROM nodes WHERE id = ?1 AND retired_at_ms IS NULL", node.value));
  if (!current) return RenameOutcome::Gone{};
  const auto& [node_type, old_label] = *current;
  if (label == old_label) return RenameOutcome::Unchanged{};

  using Holder = std::tuple<std::int64_t, bool>;
  auto holder = VESK_TRY(conn.one<Holder>(
      "SELECT id, retired_at_ms IS NOT NULL FROM nodes WHERE node_type = ?1 AND label = ?2 AND id <> ?3", node_type,
      label, node.value));
  if (holder) {
    const auto& [other, retired] = *holder;
    if (retired) return RenameOutcome::NameRetired{};
    return RenameOutcome::Taken{NodeId{other}};
  }

  auto tx = VESK_TRY(conn.transaction());
  // The search index follows the label through the schema's trigger.
  VESK_TRY(conn.execute("UPDATE nodes SET label = ?2, display_label = ?3 WHERE id = ?1", node.value, label, display));
  VESK_TRY(
      conn.execute("INSERT INTO node_aliases (node_id, alias, alias_kind, source_frame_id, created_at_ms) "
                   "VALUES (?1, ?2, 'user', NULL, ?3) ON CONFLICT (node_id, alias) DO NOTHING",
                   node.value, old_label, now_ms));
  VESK_TRY(tx.commit());
  return RenameOutcome::Renamed{};
}

}  // namespace vesk_store::detail
