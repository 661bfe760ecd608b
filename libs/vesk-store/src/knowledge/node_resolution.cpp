// Following merges: from a node to the node its evidence is recorded on, and to the live node.

#include <cstdint>
#include <optional>

#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

Result<NodeId> KnowledgeReads::evidence_id(NodeId node) {
  auto& conn = connection();
  NodeId current = node;
  // Bounded so that a retirement cycle cannot loop.
  for (int hop = 0; hop < knowledge::MAX_RETIRED_HOPS; ++hop) {
    auto next = conn.one<std::optional<std::int64_t>>("SELECT retired_into_id FROM nodes WHERE id = ?1", current.value);
    if (!next) return std::unexpected(Error(std::move(next.error())));
    if (!next->has_value() || !next->value().has_value()) return current;
    current = NodeId{*next->value()};
  }
  return current;
}

Result<std::optional<NodeId>> KnowledgeReads::live_id(NodeId node) {
  auto reached = evidence_id(node);
  if (!reached) return std::unexpected(std::move(reached.error()));
  auto live = connection().exists("SELECT 1 FROM nodes WHERE id = ?1 AND retired_at_ms IS NULL", reached->value);
  if (!live) return std::unexpected(Error(std::move(live.error())));
  if (!*live) return std::optional<NodeId>{};
  return std::optional<NodeId>{*reached};
}

}  // namespace vesk_store::detail
