#pragma once
// The records that memory replies carry: ranked nodes, evidence, relations, merge proposals, the
// text lines of a frame and held-back interjections. Each is written as one object with its
// members in the order below, or read from that object or from an array of its values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server::proto {

// A graph node as one request ranks it. `top`, `search` and `ask` fill the ranking members
// differently (score, matched_label, sources, ...); the record is the same.
struct RankedNode {
  static constexpr std::string_view record_name = "RankedNode";
  std::int64_t node_id = 0;
  std::string node_type;
  std::string label;
  double score = 0.0;
  bool matched_label = false;
  std::uint64_t sources = 0;
  bool sources_truncated = false;  // `sources` is only a floor
  std::int64_t last_seen_ms = 0;   // 0: not given
  std::uint64_t aliases = 0;       // 0 also means not given
  static constexpr auto members();
  bool operator==(const RankedNode&) const = default;
};

// One piece of evidence: a frame (or, as -m, message m of an agent transcript) with the provenance
// its frame was filed with.
struct Source {
  static constexpr std::string_view record_name = "Source";
  std::int64_t frame_id = 0;
  std::int64_t observed_at_ms = 0;
  std::optional<std::string> app_bundle_id;
  std::optional<std::string> app_name;
  std::optional<std::string> context;  // the window title
  std::optional<std::string> document_url;
  static constexpr auto members();
  bool operator==(const Source&) const = default;
};

// One relation between the node asked about (with everything merged into it) and another node.
struct RelatedEdge {
  static constexpr std::string_view record_name = "RelatedEdge";
  std::int64_t edge_id = 0;
  std::int64_t other_id = 0;
  std::string other_label;
  std::string phrase;  // read between the two labels: "owned by"
  bool outgoing = false;
  std::int64_t sightings = 0;
  std::int64_t last_seen_ms = 0;
  std::optional<std::string> extractor;
  std::string other_kind;
  std::int64_t other_sources = 0;
  static constexpr auto members();
  bool operator==(const RelatedEdge&) const = default;
};

// An open proposal to merge two live nodes of one type; `a_id` is the smaller identifier.
struct MergeProposal {
  static constexpr std::string_view record_name = "MergeProposal";
  std::int64_t id = 0;
  std::string node_type;
  std::int64_t a_id = 0;
  std::int64_t b_id = 0;
  std::string a_label;
  std::int64_t a_sources = 0;
  std::string b_label;
  std::int64_t b_sources = 0;
  std::string method;  // "alias", "embedding" (the store also admits "exact_normalized")
  static constexpr auto members();
  bool operator==(const MergeProposal&) const = default;
};

// One recognised line of a frame; the box is in fractions of the image, origin top-left.
struct TextLine {
  static constexpr std::string_view record_name = "TextLine";
  std::string text;
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  static constexpr auto members();
  bool operator==(const TextLine&) const = default;
};

// An interjection candidate whose newest recorded outcome is "held_back".
struct HeldBackItem {
  static constexpr std::string_view record_name = "HeldBackItem";
  std::int64_t node_id = 0;
  std::string item_kind;
  std::optional<std::string> label;
  std::optional<double> confidence;  // written like the request's `confidence`
  std::optional<std::int64_t> sources;
  std::int64_t at_ms = 0;
  static constexpr auto members();
  bool operator==(const HeldBackItem&) const = default;
};

}  // namespace vesk_server::proto
