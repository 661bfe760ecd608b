#pragma once
// One relation of an entity as its page shows it: the edge, resolved through merges to the live
// entity at its other end, with the evidence behind both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

// An entity page lists at most this many relations, the best-evidenced first.
inline constexpr std::size_t MAX_RELATIONS = 40;

struct RelatedEdge {
  std::int64_t edge_id = 0;
  vesk_types::NodeId other_id;         // the live node the other end is (or was merged into)
  std::string other_label;             // its display label, else its label
  std::string phrase;                  // the relation with underscores as blanks ("owned by")
  bool outgoing = false;               // the entity (or something merged into it) is the source
  std::int64_t sightings = 0;          // sightings of this edge
  std::int64_t last_seen_ms = 0;       // latest of them; 0 without any
  std::string other_kind;              // node_type of the other end
  std::int64_t other_sources = 0;      // sightings of the other end and everything merged into it
  std::optional<std::string> extractor;  // the smallest extractor name among the edge's sightings
  std::optional<std::string> metadata;   // the edge's metadata as stored

  friend bool operator==(const RelatedEdge&, const RelatedEdge&) = default;
};

}  // namespace vesk_store::knowledge
