// The sighting that anchors a semantic state on a node seen on a frame.

#include <algorithm>

#include <fmt/format.h>

#include "checks.h"
#include "vesk_base/try.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// Returns the lowest-id sighting that already pairs this node with this frame; otherwise inserts
// one stamped with the frame's capture time, so repeated calls for the same pair yield the same
// id.
Result<vesk_types::SightingId> SemanticWrites::semantic_source_sighting(vesk_types::NodeId node,
                                                                        vesk_types::FrameId frame,
                                                                        std::string_view extractor, double confidence) {
  auto& conn = connection();
  // The HAVING clause turns an empty match into no row instead of a single NULL row, so `existing`
  // is empty exactly when no sighting joins this node and frame.
  auto existing = VESK_TRY(
      conn.one<std::int64_t>("SELECT min(id) FROM sightings WHERE node_id = ?1 AND frame_id = ?2 HAVING count(*) > 0",
                             node.value, frame.value));
  if (existing) return vesk_types::SightingId{*existing};

  auto captured = VESK_TRY(conn.one<std::int64_t>("SELECT captured_at_ms FROM frames WHERE id = ?1", frame.value));
  // The frame is checked before the extractor, so an unknown frame with an empty extractor reports
  // the frame error.
  if (!captured) return std::unexpected(semantic_detail::invalid("semantic source frame does not exist"));

  auto name = VESK_TRY(semantic_detail::nonempty(extractor, "extractor"));

  // These keys never collide with the 16-hex dedup keys of ordinary sightings.
  std::string dedup = fmt::format("semantic:n{}:f{}", node.value, frame.value);
  // Confidence is clamped into [0, 1]: 1.7 is stored as 1.0 and -0.2 as 0.0; source_kind is always
  // written as 'ocr'.
  VESK_TRY(conn.execute(
      "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, confidence, dedup_key) "
      "VALUES (?1, ?2, ?3, 'ocr', ?4, ?5, ?6)",
      node.value, frame.value, *captured, name, std::clamp(confidence, 0.0, 1.0), dedup));
  return vesk_types::SightingId{conn.last_insert_rowid()};
}

}  // namespace vesk_store::detail
