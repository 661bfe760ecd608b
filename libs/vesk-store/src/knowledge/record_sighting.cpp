// Recording sightings, one per target and deduplication key, and the node a sighting supports.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vesk_base/try.h"
#include "vesk_store/store.h"
#include "vesk_types/sighting.h"

namespace vesk_store::detail {

using vesk_types::NodeId;
using vesk_types::SightingId;

Result<std::optional<SightingId>> KnowledgeWrites::record_sighting(const vesk_types::Sighting& sighting) {
  auto& conn = connection();
  const auto node = sighting.target.node_id();
  const auto edge = sighting.target.edge_id();
  const std::string& key = sighting.dedup_key.text();

  // The first sighting of a target under a key wins, whatever its anchor, source or time.
  auto duplicate = VESK_TRY(
      node ? conn.exists("SELECT id FROM sightings WHERE node_id = ?1 AND dedup_key = ?2 LIMIT 1", node->value, key)
           : conn.exists("SELECT id FROM sightings WHERE edge_id = ?1 AND dedup_key = ?2 LIMIT 1", *edge, key));
  if (duplicate) return std::optional<SightingId>{};

  std::optional<std::int64_t> node_id;
  if (node) node_id = node->value;
  std::optional<std::int64_t> frame_id;
  if (auto f = sighting.anchor.frame_id()) frame_id = f->value;
  VESK_TRY(conn.execute(
      "INSERT INTO sightings (node_id, edge_id, frame_id, session_message_id, observed_at_ms, source_kind, "
      "extractor, confidence, dedup_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      node_id, edge, frame_id, sighting.anchor.session_message_id(), sighting.observed_at_ms,
      sighting.source_kind.text(), sighting.extractor, sighting.confidence, key));
  return std::optional<SightingId>{SightingId{conn.last_insert_rowid()}};
}

Result<std::vector<std::optional<SightingId>>> KnowledgeWrites::record_sightings(
    std::span<const vesk_types::Sighting> sightings) {
  // A commit per sighting would wait for the disk once per sighting; a batch per commit keeps the
  // wait short and still lets readers see the sightings arrive.
  constexpr std::size_t kPerCommit = 1024;
  auto& conn = connection();
  std::vector<std::optional<SightingId>> answers;
  answers.reserve(sightings.size());
  while (answers.size() < sightings.size()) {
    auto tx = VESK_TRY(conn.transaction());
    const std::size_t end = std::min(sightings.size(), answers.size() + kPerCommit);
    while (answers.size() < end) {
      auto r = record_sighting(sightings[answers.size()]);
      if (!r) {
        // What was recorded before the failure stays.
        if (tx.active()) (void)tx.commit();
        return std::unexpected(std::move(r.error()));
      }
      answers.push_back(*r);
    }
    VESK_TRY(tx.commit());
  }
  return answers;
}

Result<std::optional<NodeId>> KnowledgeReads::support_node(SightingId sighting) {
  auto node = VESK_TRY(
      connection().one<std::int64_t>("SELECT s.node_id FROM sightings AS s JOIN nodes AS n ON n.id = s.node_id "
                                     "WHERE s.id = ?1 AND n.retired_at_ms IS NULL",
                                     sighting.value));
  if (!node) return std::optional<NodeId>{};
  return std::optional<NodeId>{NodeId{*node}};
}

}  // namespace vesk_store::detail
