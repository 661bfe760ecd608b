// A node made from an entity the relation extractor read as open, with its sighting on the frame.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "label_key.h"
#include "vesk_base/try.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

using vesk_types::NodeId;

namespace {

// Readings of one node within five minutes share a deduplication key.
constexpr std::int64_t kDedupBucketMs = 300'000;

}  // namespace

Result<NodeId> OpenItemsWrites::create_node_from_reading(std::string_view node_type, std::string_view label,
                                                         vesk_types::FrameId frame, std::string_view extractor,
                                                         double confidence, std::int64_t now_ms) {
  knowledge::NewNode node;
  node.node_type = std::string(node_type);
  node.label = open_items::detail::normalised_label(label);
  node.display_label = std::string(open_items::detail::display_label(label));

  auto& conn = connection();
  auto tx = VESK_TRY(conn.transaction());

  // An existing node of this type and label (live or retired) is kept as it is.
  VESK_TRY(
      conn.execute("INSERT INTO nodes (node_type, label, display_label, ownership, promotable, created_at_ms) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (node_type, label) DO NOTHING",
                   node.node_type, node.label, node.display_label, knowledge::ownerships.text(node.ownership),
                   node.promotable, now_ms));
  auto id = VESK_TRY(
      conn.one<std::int64_t>("SELECT id FROM nodes WHERE node_type = ?1 AND label = ?2", node.node_type, node.label));
  if (!id) {
    constexpr int kNotFound = 12;  // SQLITE_NOTFOUND
    return std::unexpected(Error(vesk_sqlite::Error{kNotFound, kNotFound, "query returned no rows: nodes"}));
  }
  const std::int64_t node_id = *id;

  // The sighting is dated by the frame that showed the reading; without a readable frame, now.
  std::int64_t observed_at = now_ms;
  if (auto at = conn.one<std::int64_t>("SELECT captured_at_ms FROM frames WHERE id = ?1", frame.value); at && *at) {
    observed_at = **at;
  }
  const std::string dedup_key = fmt::format("n{}:{}", node_id, observed_at / kDedupBucketMs);

  // A frame that does not exist fails here on the foreign key, and the node goes with the rollback.
  VESK_TRY(conn.execute(
      "INSERT INTO sightings (node_id, frame_id, observed_at_ms, source_kind, extractor, confidence, dedup_key) "
      "VALUES (?1, ?2, ?3, 'ocr', ?4, ?5, ?6)",
      node_id, frame.value, observed_at, extractor, std::clamp(confidence, 0.0, 1.0), dedup_key));

  VESK_TRY(tx.commit());
  return NodeId{node_id};
}

}  // namespace vesk_store::detail
