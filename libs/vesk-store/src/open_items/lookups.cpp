// What stands under a label: the resolved item a "reopened" reading names, and the node (live,
// merged or retired) under a type and label.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "label_key.h"
#include "vesk_base/try.h"
#include "vesk_store/open_items/existing_node.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

Result<std::optional<NodeId>> OpenItemsReads::resolved_open_item_id_by_label_or_alias(std::string_view label) {
  // Alias texts are folded by the database's lower (ASCII only). Of several resolved items, the
  // one resolved last is the one a "reopened" reading most likely means.
  auto id = VESK_TRY(connection().one<std::int64_t>(
      "SELECT id FROM ("
      "  SELECT n.id AS id,"
      "    (SELECT e.state FROM node_lifecycle_events AS e WHERE e.node_id = n.id"
      "     ORDER BY e.changed_at_ms DESC, e.id DESC LIMIT 1) AS latest_state,"
      "    (SELECT e.changed_at_ms FROM node_lifecycle_events AS e WHERE e.node_id = n.id"
      "     ORDER BY e.changed_at_ms DESC, e.id DESC LIMIT 1) AS latest_at"
      "  FROM nodes AS n"
      "  WHERE n.node_type IN ('task', 'open_question') AND n.retired_at_ms IS NOT NULL"
      "    AND n.retired_into_id IS NULL"
      "    AND (n.label = ?1 OR EXISTS (SELECT 1 FROM node_aliases AS a WHERE a.node_id = n.id"
      "                                 AND lower(a.alias) = ?1))"
      ") WHERE latest_state = 'resolved' ORDER BY latest_at DESC, id DESC LIMIT 1",
      open_items::detail::normalised_label(label)));
  if (!id) return std::optional<NodeId>{};
  return std::optional<NodeId>{NodeId{*id}};
}

Result<knowledge::ExistingNode> OpenItemsReads::existing_node(std::string_view node_type, std::string_view label) {
  auto& conn = connection();
  using Row = std::tuple<std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>>;
  auto row =
      VESK_TRY(conn.one<Row>("SELECT id, retired_at_ms, retired_into_id FROM nodes WHERE node_type = ?1 AND label = ?2",
                             node_type, open_items::detail::normalised_label(label)));
  if (!row) return knowledge::ExistingNode::Absent{};
  auto [id, retired_at, into] = *row;
  if (!retired_at) return knowledge::ExistingNode::Live{NodeId{id}};
  if (!into) return knowledge::ExistingNode::Retired{};

  // Follow the merge chain to its root. Nodes retired into each other have no root; such a
  // chain ends nowhere live, so it answers Retired.
  std::unordered_set<std::int64_t> visited{id};
  std::int64_t current = *into;
  while (true) {
    if (!visited.insert(current).second) return knowledge::ExistingNode::Retired{};
    auto next = VESK_TRY(conn.one<std::tuple<std::optional<std::int64_t>, std::optional<std::int64_t>>>(
        "SELECT retired_at_ms, retired_into_id FROM nodes WHERE id = ?1", current));
    // The foreign key clears a pointer to a deleted node, so a missing row cannot occur; were it
    // to, nothing live stands behind the label.
    if (!next) return knowledge::ExistingNode::Retired{};
    auto [next_retired, next_into] = *next;
    if (!next_into) {
      if (next_retired) return knowledge::ExistingNode::Retired{};
      return knowledge::ExistingNode::Merged{NodeId{current}};
    }
    current = *next_into;
  }
}

}  // namespace vesk_store::detail
