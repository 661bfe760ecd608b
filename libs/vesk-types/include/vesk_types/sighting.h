#pragma once
// One observation of a node or an edge, anchored to a frame or an agent-session message, as it is
// recorded in the sightings table.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vesk_types/dedup_key.h"
#include "vesk_types/ids.h"
#include "vesk_types/source_kind.h"

namespace vesk_types {

// What was observed: a node or an edge, never both or neither.
class SightingTarget {
 public:
  static SightingTarget node(NodeId id) noexcept { return SightingTarget(id); }
  static SightingTarget edge(std::int64_t edge_id) noexcept { return SightingTarget(Edge{edge_id}); }

  bool is_node() const noexcept { return std::holds_alternative<NodeId>(target_); }
  bool is_edge() const noexcept { return std::holds_alternative<Edge>(target_); }
  std::optional<NodeId> node_id() const noexcept {
    if (auto* n = std::get_if<NodeId>(&target_)) return *n;
    return std::nullopt;
  }
  std::optional<std::int64_t> edge_id() const noexcept {
    if (auto* e = std::get_if<Edge>(&target_)) return e->id;
    return std::nullopt;
  }

  friend bool operator==(const SightingTarget&, const SightingTarget&) = default;

 private:
  struct Edge {
    std::int64_t id;
    friend bool operator==(Edge, Edge) = default;
  };
  template <class T>
  explicit SightingTarget(T target) noexcept : target_(target) {}
  std::variant<NodeId, Edge> target_;
};

// Where it was observed: a frame or an agent-session message, never both or neither.
class SightingAnchor {
 public:
  static SightingAnchor frame(FrameId id) noexcept { return SightingAnchor(id); }
  static SightingAnchor session_message(std::int64_t message_id) noexcept {
    return SightingAnchor(SessionMessage{message_id});
  }

  bool is_frame() const noexcept { return std::holds_alternative<FrameId>(anchor_); }
  bool is_session_message() const noexcept { return std::holds_alternative<SessionMessage>(anchor_); }
  std::optional<FrameId> frame_id() const noexcept {
    if (auto* f = std::get_if<FrameId>(&anchor_)) return *f;
    return std::nullopt;
  }
  std::optional<std::int64_t> session_message_id() const noexcept {
    if (auto* m = std::get_if<SessionMessage>(&anchor_)) return m->id;
    return std::nullopt;
  }

  friend bool operator==(const SightingAnchor&, const SightingAnchor&) = default;

 private:
  struct SessionMessage {
    std::int64_t id;
    friend bool operator==(SessionMessage, SessionMessage) = default;
  };
  template <class T>
  explicit SightingAnchor(T anchor) noexcept : anchor_(anchor) {}
  std::variant<FrameId, SessionMessage> anchor_;
};

struct Sighting {
  SightingTarget target;
  SightingAnchor anchor;
  std::int64_t observed_at_ms = 0;  // milliseconds since the Unix epoch, UTC
  SourceKind source_kind;
  std::string extractor;            // name and version of the extractor, verbatim
  double confidence = 0.0;          // 0.0 to 1.0 inclusive
  DedupKey dedup_key;

  friend bool operator==(const Sighting&, const Sighting&) = default;
};

}  // namespace vesk_types
