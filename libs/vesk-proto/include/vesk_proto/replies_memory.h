#pragma once
// Replies to the read-only questions asked of the memory: top, search, why, frame, relations,
// relation evidence, merge proposals and the work profile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_proto/records.h"

namespace vesk_server::proto {

// The frame images' fixed retention: `frame` reports each image's end, `status` the period.
inline constexpr std::int64_t kPixelRetentionMs = 2'592'000'000;

// The `state` of a `relations` reply.
inline constexpr std::string_view kRelationsFound = "found";
inline constexpr std::string_view kRelationsNoneFound = "none_found";
inline constexpr std::string_view kRelationsOff = "off";

namespace response_kinds {

// The entities that matter most now, most relevant first.
struct Top {
  static constexpr std::string_view wire = "top", variant = "Top";
  std::vector<RankedNode> nodes;
  static constexpr auto members();
  bool operator==(const Top&) const = default;
};

// The entities matching a query; a trimmed query under 3 characters is not searched at all.
struct Search {
  static constexpr std::string_view wire = "search", variant = "Search";
  std::vector<RankedNode> nodes;
  bool query_too_short = false;
  static constexpr auto members();
  bool operator==(const Search&) const = default;
};

// Where one node was seen: all its servable sightings counted, the 64 newest listed.
struct Why {
  static constexpr std::string_view wire = "why", variant = "Why";
  std::int64_t node_id = 0;
  std::uint64_t source_count = 0;
  std::optional<std::int64_t> first_seen_ms;
  std::optional<std::string> label;
  std::vector<Source> sources;
  static constexpr auto members();
  bool operator==(const Why&) const = default;
};

// One captured frame for the frame viewer: provenance, image, retention end and text lines.
struct Frame {
  static constexpr std::string_view wire = "frame", variant = "Frame";
  std::int64_t frame_id = 0;
  std::int64_t captured_at_ms = 0;
  std::optional<std::string> app_name;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> window_title;
  std::optional<std::string> document_url;
  std::optional<std::string> image_path;
  std::optional<std::string> redaction_reason;  // "retention", "budget", "blocklist_retro", ...
  std::int64_t expires_at_ms = 0;
  std::vector<TextLine> lines;
  static constexpr auto members();
  bool operator==(const Frame&) const = default;
};

// A node's relations (at most 40 listed); `total` is counted apart from the list.
struct Relations {
  static constexpr std::string_view wire = "relations", variant = "Relations";
  std::int64_t node_id = 0;
  std::vector<RelatedEdge> edges;
  std::string state;  // kRelationsFound, kRelationsNoneFound or kRelationsOff
  std::int64_t total = 0;
  static constexpr auto members();
  bool operator==(const Relations&) const = default;
};

// The frames on which one relation was read, so that the user can check it.
struct RelationEvidence {
  static constexpr std::string_view wire = "relation_evidence", variant = "RelationEvidence";
  std::string label;  // "source relation_name target"
  std::vector<std::int64_t> source_frame_ids;
  std::uint64_t source_count = 0;
  static constexpr auto members();
  bool operator==(const RelationEvidence&) const = default;
};

// The open merge proposals whose two nodes are both live, oldest first.
struct Proposals {
  static constexpr std::string_view wire = "proposals", variant = "Proposals";
  std::vector<MergeProposal> proposals;
  static constexpr auto members();
  bool operator==(const Proposals&) const = default;
};

// The written work profile as it may be served now.
struct Profile {
  static constexpr std::string_view wire = "profile", variant = "Profile";
  std::optional<std::string> body;
  std::optional<std::int64_t> generated_at_ms;
  std::uint64_t cited = 0;
  std::int64_t uncited_dropped = 0;
  static constexpr auto members();
  bool operator==(const Profile&) const = default;
};

}  // namespace response_kinds
}  // namespace vesk_server::proto
