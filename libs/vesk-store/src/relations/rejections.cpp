// The user's rejections of relations: the triple is remembered and the edge deleted, so the
// relation pass does not write it again.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

Result<bool> RelationsWrites::reject_edge(std::int64_t edge_id, std::int64_t now_ms) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  // The triple exactly as stored, not resolved through merges.
  using Triple = std::tuple<std::int64_t, std::int64_t, std::string>;
  auto edge = VESK_TRY(conn.one<Triple>("SELECT src_node_id, dst_node_id, relation FROM edges WHERE id = ?1", edge_id));
  if (!edge) return false;  // the guard rolls back
  const auto& [src, dst, relation] = *edge;

  VESK_TRY(conn.execute(
      "INSERT INTO edge_rejections (src_node_id, dst_node_id, relation, rejected_at_ms) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (src_node_id, dst_node_id, relation) DO NOTHING",
      src, dst, relation, now_ms));

  // Its sightings go with it (foreign key).
  VESK_TRY(conn.execute("DELETE FROM edges WHERE id = ?1", edge_id));

  VESK_TRY(tx.commit());
  return true;
}

Result<bool> RelationsReads::edge_is_rejected(NodeId src, NodeId dst, std::string_view relation) {
  auto found = VESK_TRY(
      connection().exists("SELECT 1 FROM edge_rejections WHERE src_node_id = ?1 AND dst_node_id = ?2 AND relation = ?3",
                          src.value, dst.value, relation));
  return found;
}

}  // namespace vesk_store::detail
