#pragma once
// The values one extraction run produces: node keys, candidates, relations and the Extraction that
// collects them, deduplicated by node type and label.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_types/source_kind.h"

namespace vesk_extract {

// The node types the rules produce; `structural_type` may also answer `kUrl`.
namespace node_type {
inline constexpr std::string_view kOrg = "org";
inline constexpr std::string_view kRepo = "repo";
inline constexpr std::string_view kIssue = "issue";
inline constexpr std::string_view kPullRequest = "pull_request";
inline constexpr std::string_view kGoogleDoc = "google_doc";
inline constexpr std::string_view kGoogleSheet = "google_sheet";
inline constexpr std::string_view kGoogleSlides = "google_slides";
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kUrl = "url";
}  // namespace node_type

namespace relation {
inline constexpr std::string_view kOwnedBy = "owned_by";
inline constexpr std::string_view kBelongsTo = "belongs_to";
}  // namespace relation

// The identity of a candidate inside one extraction. `node_type` always views static text.
struct NodeKey {
  std::string label;  // trimmed of Unicode white space, then lowercased
  std::string_view node_type;

  // Builds the key of a text as found: trims Unicode white space and lowercases.
  static NodeKey of(std::string_view text, std::string_view node_type);

  friend bool operator==(const NodeKey&, const NodeKey&) = default;
};

struct Candidate {
  std::string label;
  std::string_view node_type;
  std::optional<std::string> display;  // the text as found; absent for online documents
  double confidence = 0.0;
  vesk_types::SourceKind source;

  NodeKey key() const { return NodeKey{label, node_type}; }
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Relation {
  NodeKey src;
  NodeKey dst;
  std::string_view relation;

  friend bool operator==(const Relation&, const Relation&) = default;
};

struct Extraction {
  std::vector<Candidate> candidates;  // in the order found, unique by node type and label
  std::vector<Relation> relations;    // in the order found, not deduplicated

  // Appends a candidate unless one with the same key is present (then nothing changes); returns
  // the key either way, so a relation can point at an earlier candidate.
  NodeKey push_node(NodeKey key, std::optional<std::string> display, vesk_types::SourceKind source,
                    double confidence);
};

}  // namespace vesk_extract
