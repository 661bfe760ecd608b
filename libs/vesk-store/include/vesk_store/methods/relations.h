#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Relations between entities: creating edges and their sightings, the relations of an entity
// resolved through merges, the frames behind one relation, and the user's rejections.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::knowledge {
struct RelatedEdge;
struct RelationEvidence;
}  // namespace vesk_store::knowledge

namespace vesk_store::detail {

class RelationsReads {
 public:
  // The relations of the node and of everything merged into it, each other end shown as the live
  // node it became; best-evidenced first, at most knowledge::MAX_RELATIONS. Unreadable rows are skipped.
  Result<std::vector<knowledge::RelatedEdge>> relations_for(vesk_types::NodeId node);

  // relations_for, and the number of all relations that the same rules find (not capped).
  Result<std::pair<std::vector<knowledge::RelatedEdge>, std::uint64_t>> neighbourhood(vesk_types::NodeId node);

  // The edge's ends as live entities, its relation and metadata, and the frames it was seen on;
  // none when the edge is missing, its ends are one entity, or an end has no live node.
  Result<std::optional<knowledge::RelationEvidence>> relation_evidence(std::int64_t edge_id);

  // Whether exactly this (source, destination, relation) was rejected. A failed lookup is an
  // error, never "not rejected", so a read failure cannot bring a rejected relation back.
  Result<bool> edge_is_rejected(vesk_types::NodeId src, vesk_types::NodeId dst, std::string_view relation);

  // node_type of every live node. Unreadable rows are skipped.
  Result<std::unordered_map<vesk_types::NodeId, std::string>> node_types();

  // Edges with at least one sighting by a hosted relation extractor ("relations-...").
  Result<std::int64_t> hosted_relation_count();

 protected:
  RelationsReads() = default;
  ~RelationsReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class RelationsWrites {
 public:
  // The id of the edge (source, destination, relation), created when it does not exist; an
  // existing edge keeps its metadata and creation time. An edge from a node to itself is refused.
  Result<std::int64_t> upsert_edge(vesk_types::NodeId src, vesk_types::NodeId dst, std::string_view relation,
                                   std::optional<std::string_view> metadata, std::int64_t now_ms);

  // As upsert_edge (new metadata, when given, replaces the stored one), plus a sighting of the edge
  // on the frame at the frame's capture time, with the confidence clamped to [0, 1]. All or nothing.
  Result<void> upsert_edge_with_sighting(vesk_types::NodeId src, vesk_types::NodeId dst, std::string_view relation,
                                         std::optional<std::string_view> metadata, vesk_types::FrameId frame,
                                         double confidence, std::string_view extractor, std::int64_t now_ms);

  // Records the edge's triple as rejected and deletes the edge with its sightings; false when
  // there is no such edge.
  Result<bool> reject_edge(std::int64_t edge_id, std::int64_t now_ms);

 protected:
  RelationsWrites() = default;
  ~RelationsWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
