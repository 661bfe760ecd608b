// Creating edges, alone or together with a sighting on a frame.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_base/try.h"
#include "vesk_store/relations/edge_sighting.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::FrameId;
using vesk_types::NodeId;

namespace {

constexpr std::string_view kEdgeId =
    "SELECT id FROM edges WHERE src_node_id = ?1 AND dst_node_id = ?2 AND relation = ?3";

// The id of an edge that the statement before has just made sure exists.
Result<std::int64_t> edge_id(vesk_sqlite::Connection& conn, NodeId src, NodeId dst, std::string_view relation) {
  auto id = VESK_TRY(conn.one<std::int64_t>(kEdgeId, src.value, dst.value, relation));
  if (!id) {
    constexpr int kNotFound = 12;  // SQLITE_NOTFOUND
    return std::unexpected(Error(vesk_sqlite::Error{kNotFound, kNotFound, "query returned no rows: edge"}));
  }
  return *id;
}

// Relations hand in confidences from models; the column takes [0, 1]. NaN is left as it is and
// refused by the column.
double clamp_confidence(double confidence) noexcept {
  if (confidence < 0.0) return 0.0;
  if (confidence > 1.0) return 1.0;
  return confidence;
}

}  // namespace

Result<std::int64_t> RelationsWrites::upsert_edge(NodeId src, NodeId dst, std::string_view relation,
                                                  std::optional<std::string_view> metadata, std::int64_t now_ms) {
  auto& conn = connection();
  VESK_TRY(conn.execute(
      "INSERT INTO edges (src_node_id, dst_node_id, relation, metadata, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (src_node_id, dst_node_id, relation) DO NOTHING",
      src.value, dst.value, relation, metadata, now_ms));
  return edge_id(conn, src, dst, relation);
}

Result<void> RelationsWrites::upsert_edge_with_sighting(NodeId src, NodeId dst, std::string_view relation,
                                                        std::optional<std::string_view> metadata, FrameId frame,
                                                        double confidence, std::string_view extractor,
                                                        std::int64_t now_ms) {
  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  VESK_TRY(conn.execute(
      "INSERT INTO edges (src_node_id, dst_node_id, relation, metadata, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (src_node_id, dst_node_id, relation) DO UPDATE SET metadata = COALESCE(excluded.metadata, "
      "edges.metadata)",
      src.value, dst.value, relation, metadata, now_ms));
  const std::int64_t id = VESK_TRY(edge_id(conn, src, dst, relation));

  // The relation was seen when the frame was captured. A frame that is gone falls back to now
  // (the sighting's foreign key then refuses it); a failed read is an error, not a wrong time.
  auto captured = VESK_TRY(conn.one<std::int64_t>("SELECT captured_at_ms FROM frames WHERE id = ?1", frame.value));
  const std::int64_t observed_at_ms = captured.value_or(now_ms);

  VESK_TRY(conn.execute(
      "INSERT INTO sightings (edge_id, frame_id, observed_at_ms, source_kind, extractor, confidence, dedup_key) "
      "VALUES (?1, ?2, ?3, 'ocr', ?4, ?5, ?6)",
      id, frame.value, observed_at_ms, extractor, clamp_confidence(confidence),
      knowledge::edge_dedup_key(id, observed_at_ms)));

  VESK_TRY(tx.commit());
  return {};
}

}  // namespace vesk_store::detail
