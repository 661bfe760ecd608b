#pragma once
// Nodes and their aliases: what a pass hands the store to find or create, and the stored
// enumerations of the nodes and node_aliases tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_base/enum_table.h"

namespace vesk_store::knowledge {

// Whose entity a node is. The texts are the values of nodes.ownership.
enum class Ownership : std::uint8_t { personal, work, shared, unknown };

// How an alias came to be. The texts are the values of node_aliases.alias_kind. Forgetting a frame
// removes its "observed" aliases; "user" aliases survive.
enum class AliasKind : std::uint8_t { observed, user, embedding };

// The stored texts of both; matched exactly and case-sensitively.
inline constexpr auto ownerships = vesk_base::enum_table<Ownership>({
    {Ownership::personal, "personal"},
    {Ownership::work, "work"},
    {Ownership::shared, "shared"},
    {Ownership::unknown, "unknown"},
});
inline constexpr auto alias_kinds = vesk_base::enum_table<AliasKind>({
    {AliasKind::observed, "observed"},
    {AliasKind::user, "user"},
    {AliasKind::embedding, "embedding"},
});

// A node to find or create. The label is taken as given: the caller has normalised it already.
struct NewNode {
  std::string node_type;                     // e.g. "file"; compared exactly
  std::string label;                         // the canonical label
  std::optional<std::string> display_label;  // the label in the casing it was seen in
  std::optional<std::string> metadata;       // JSON, stored verbatim
  Ownership ownership = Ownership::personal;
  bool promotable = false;
};

// Least number of characters of a file label, on both sides, for the suffix and OCR-variant rules.
inline constexpr std::size_t MIN_FILE_MATCH_CHARS = 10;
// Most retired_into_id links followed when resolving a merged node.
inline constexpr int MAX_RETIRED_HOPS = 8;

}  // namespace vesk_store::knowledge
