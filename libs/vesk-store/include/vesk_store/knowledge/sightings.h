#pragma once
// What the sightings of a node add up to, and where a node was seen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk_store::knowledge {

struct NodeStats {
  std::int64_t frequency = 0;      // distinct dedup keys: the count the decay formula uses
  std::int64_t observations = 0;   // sighting rows
  std::int64_t first_seen_ms = 0;  // earliest observed_at_ms
  std::int64_t last_seen_ms = 0;   // latest observed_at_ms

  friend bool operator==(const NodeStats&, const NodeStats&) = default;
};

// One sighting of a node with the provenance of its anchor.
struct NodeSourceRow {
  std::int64_t anchor_id = 0;  // the frame id, or the negated session-message id
  std::int64_t observed_at_ms = 0;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> app_name;      // the frame's application, else the agent
  std::optional<std::string> window_title;  // the frame's window title, else the session's cwd
  std::optional<std::string> document_url;

  friend bool operator==(const NodeSourceRow&, const NodeSourceRow&) = default;
};

// One sighting of a node, named by its id, as a walk of the node's newest sightings gives it.
struct NodeSighting {
  std::int64_t node_id = 0;
  std::int64_t sighting_id = 0;

  friend bool operator==(const NodeSighting&, const NodeSighting&) = default;
};

// One sighting with its node and the provenance of its anchor.
struct SightingSource {
  std::int64_t sighting_id = 0;
  std::int64_t node_id = 0;
  NodeSourceRow row;

  friend bool operator==(const SightingSource&, const SightingSource&) = default;
};

// Each node's newest sightings, and the provenance of those the caller did not know yet.
struct NewestSources {
  std::vector<NodeSighting> picked;     // in no particular order
  std::vector<SightingSource> sources;  // ascending sighting id; unreadable rows left out
};

// The half-life when decay_policy has neither the node type nor the "*" row.
inline constexpr double DEFAULT_HALF_LIFE_DAYS = 14.0;

}  // namespace vesk_store::knowledge
