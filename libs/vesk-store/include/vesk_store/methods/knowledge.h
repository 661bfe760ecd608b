#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// The knowledge graph's entity layer: finding or creating nodes (with the file-label suffix and
// OCR-variant rules), aliases, merge resolution and label lookups; sightings and the statistics
// derived from them; and the node and snippet searches over the trigram indexes. The label
// matching that needs no database is in vesk_store/knowledge/label_match.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_types {
struct Sighting;
}

namespace vesk_store::knowledge {
enum class AliasKind : std::uint8_t;
struct NewNode;
struct NewestSources;
struct NodeSighting;
struct NodeSearchHits;
struct NodeSourceRow;
struct NodeStats;
struct SightingSource;
struct Snippet;
}  // namespace vesk_store::knowledge

namespace vesk_store::detail {

class KnowledgeReads {
 public:
  // ---- nodes and aliases ----

  // Follows merges from `node` (at most MAX_RETIRED_HOPS links).
  Result<vesk_types::NodeId> evidence_id(vesk_types::NodeId node);
  // The live node `node` became, or none when it ends retired or missing.
  Result<std::optional<vesk_types::NodeId>> live_id(vesk_types::NodeId node);
  // (node type, display label or label) of a node, live or retired.
  Result<std::optional<std::pair<std::string, std::string>>> node_label(vesk_types::NodeId node);
  // A live node whose label is the trimmed, lowercased text.
  Result<std::optional<vesk_types::NodeId>> node_id_by_label(std::string_view text);
  // As node_id_by_label, then a live node with an alias equal to the text (ASCII case folded).
  Result<std::optional<vesk_types::NodeId>> node_id_by_label_or_alias(std::string_view text);
  // Id and label of every live file node, in no particular order.
  Result<std::vector<std::pair<vesk_types::NodeId, std::string>>> live_file_labels();
  // Number of aliases per node that has any.
  Result<std::unordered_map<vesk_types::NodeId, std::uint64_t>> alias_counts();

  // ---- sightings and statistics ----

  // The sighting's node when it is live; none otherwise (no merge is followed).
  Result<std::optional<vesk_types::NodeId>> support_node(vesk_types::SightingId sighting);
  // Statistics over the node and everything merged into it; none without sightings.
  Result<std::optional<knowledge::NodeStats>> node_stats(vesk_types::NodeId node);
  // (node, type, statistics) of every live node with sightings of its own or its merged kin.
  Result<std::vector<std::tuple<vesk_types::NodeId, std::string, knowledge::NodeStats>>> all_node_stats();
  // Half-life in days of a node type: its own row, else "*", else DEFAULT_HALF_LIFE_DAYS.
  Result<double> half_life_days(std::string_view node_type);
  // Every decay_policy row as (node type, half-life in days), in no particular order.
  Result<std::vector<std::pair<std::string, double>>> half_lives();
  // Live nodes sighted on the frames, with the number of those frames; count descending, then id.
  Result<std::vector<std::pair<vesk_types::NodeId, std::int64_t>>> nodes_on_frames(
      std::span<const vesk_types::FrameId> frames, std::uint64_t limit);
  // The distinct (node, frame) pairs of the node sightings on the frames (retired nodes included,
  // no merge followed). Rows whose columns are not integers are skipped.
  Result<std::vector<std::pair<vesk_types::NodeId, vesk_types::FrameId>>> node_frame_pairs(
      std::span<const vesk_types::FrameId> frames);
  // Distinct source kinds of the sightings recorded on exactly this node.
  Result<std::vector<std::string>> node_source_kinds(vesk_types::NodeId node);
  // The source kind of each sighting recorded on exactly this node, in no particular order, handed
  // to `visit` until it returns false (a reader that has its answer stops reading).
  Result<void> each_source_kind(vesk_types::NodeId node, const std::function<bool(std::string_view)>& visit);
  // The newest `per_node` sightings of each node with their provenance, newest first.
  Result<std::unordered_map<std::int64_t, std::vector<knowledge::NodeSourceRow>>> node_source_provenance_many(
      std::span<const vesk_types::NodeId> nodes, std::uint64_t per_node);
  // The same read for a caller that remembers sources: the ids of each node's newest `per_node`
  // sightings, and the provenance of those that `known` says the caller does not hold; both from
  // one snapshot.
  Result<knowledge::NewestSources> newest_sources(std::span<const vesk_types::NodeId> nodes, std::uint64_t per_node,
                                                  const std::function<bool(const knowledge::NodeSighting&)>& known);

  // ---- search ----

  // Nodes whose label contains the query, and nodes sighted on frames whose text contains it.
  Result<knowledge::NodeSearchHits> search_node_ids(std::string_view query, std::uint64_t limit);
  // Lines matching the question's terms on frames captured in [since_ms, until_ms], newest frame
  // per line, most terms contained first, then newest.
  Result<std::vector<knowledge::Snippet>> search_snippets_in_window(std::string_view query, std::uint64_t limit,
                                                                    std::int64_t since_ms, std::int64_t until_ms);

 protected:
  KnowledgeReads() = default;
  ~KnowledgeReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class KnowledgeWrites {
 public:
  // The node to record evidence on for `node`: an existing one of the same type and label (or,
  // for files, one the label is a cut-off form or an OCR misreading of), else a new one.
  // `source_frame` is the frame the label was read from, when the caller knows it: an alias
  // written from that screen text then goes when the frame is forgotten.
  Result<vesk_types::NodeId> upsert_node(const knowledge::NewNode& node, std::int64_t now_ms,
                                         std::optional<vesk_types::FrameId> source_frame = std::nullopt);
  // Adds an alias; a (node, alias) pair that exists already keeps its first row.
  Result<void> add_alias(vesk_types::NodeId node, std::string_view alias, knowledge::AliasKind kind,
                         std::optional<vesk_types::FrameId> source_frame, std::int64_t now_ms);
  // Records a sighting; none when the target already has one with the same dedup key.
  Result<std::optional<vesk_types::SightingId>> record_sighting(const vesk_types::Sighting& sighting);
  // record_sighting for each in order, committed a batch at a time rather than one at a time; the
  // answers in the same order. A failure ends the run with the error and keeps the ones before it.
  Result<std::vector<std::optional<vesk_types::SightingId>>> record_sightings(
      std::span<const vesk_types::Sighting> sightings);

 protected:
  KnowledgeWrites() = default;
  ~KnowledgeWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
