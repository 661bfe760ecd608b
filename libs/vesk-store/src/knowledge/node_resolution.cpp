// Following merges: from a node to the node its evidence is recorded on, and to the live node.

#include <cstdint>
#include <optional>

#include "vesk_base/try.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

Result<NodeId> KnowledgeReads::evidence_id(NodeId node) {
  auto& conn = connection();
  NodeId current = node;
  // Bounded so that a retirement cycle cannot loop.
  for (int hop = 0; hop < knowledge::MAX_RETIRED_HOPS; ++hop) {
    auto next = VESK_TRY(
        conn.one<std::optional<std::int64_t>>("SELECT retired_into_id FROM nodes WHERE id = ?1", current.value));
    // No row, or a row that was not merged into another: the end of the chain.
    if (!next || !*next) return current;
    current = NodeId{**next};
  }
  return current;
}

Result<std::optional<NodeId>> KnowledgeReads::live_id(NodeId node) {
  auto reached = VESK_TRY(evidence_id(node));
  auto live =
      VESK_TRY(connection().exists("SELECT 1 FROM nodes WHERE id = ?1 AND retired_at_ms IS NULL", reached.value));
  if (!live) return std::optional<NodeId>{};
  return std::optional<NodeId>{reached};
}

}  // namespace vesk_store::detail
