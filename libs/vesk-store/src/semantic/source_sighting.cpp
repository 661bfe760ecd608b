// The sighting that anchors a semantic state on a node seen on a frame.

#include <algorithm>

#include <fmt/format.h>

#include "checks.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

Result<vesk_types::SightingId> SemanticWrites::semantic_source_sighting(vesk_types::NodeId node,
                                                                        vesk_types::FrameId frame,
                                                                        std::string_view extractor, double confidence) {
  auto& conn = connection();
  auto existing =
      conn.one<std::int64_t>("SELECT min(id) FROM sightings WHERE node_id = ?1 AND frame_id = ?2 HAVING count(*) > 0",
                             node.value, frame.value);
  if (!existing) return std::unexpected(std::move(existing.error()));
  if (*existing) return vesk_types::SightingId{**existing};

  auto captured = conn.one<std::int64_t>("SELECT captured_at_ms FROM frames WHERE id = ?1", frame.value);
  if (!captured) return std::unexpected(std::move(captured.error()));
  if (!*captured) return std::unexpected(semantic_detail::invalid("semantic source frame does not exist"));

  auto name = semantic_detail::nonempty(extractor, "extractor");
  if (!name) return std::unexpected(std::move(name.error()));

  // These keys never collide with the 16-hex dedup keys of ordinary sightings.
  std::string dedup = fmt::format("semantic:n{}:f{}", node.value, frame.value);
  auto r = conn.execute(
      "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, confidence, dedup_key) "
      "VALUES (?1, ?2, ?3, 'ocr', ?4, ?5, ?6)",
      node.value, frame.value, **captured, *name, std::clamp(confidence, 0.0, 1.0), dedup);
  if (!r) return std::unexpected(std::move(r.error()));
  return vesk_types::SightingId{conn.last_insert_rowid()};
}

}  // namespace vesk_store::detail
