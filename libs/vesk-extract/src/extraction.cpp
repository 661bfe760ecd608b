// Node keys and the deduplicating candidate list of one extraction.

#include "vesk_extract/extraction.h"

#include <algorithm>
#include <utility>

#include "vesk_base/unicode.h"

namespace vesk_extract {

NodeKey NodeKey::of(std::string_view text, std::string_view node_type) {
  return NodeKey{vesk_base::unicode::to_lower(vesk_base::unicode::trim(text)), node_type};
}

NodeKey Extraction::push_node(NodeKey key, std::optional<std::string> display, vesk_types::SourceKind source,
                              double confidence) {
  // Extractions hold one frame or one message: a linear scan is cheaper than an index.
  const bool present = std::ranges::any_of(candidates, [&](const Candidate& c) {
    return c.node_type == key.node_type && c.label == key.label;
  });
  if (!present) candidates.push_back(Candidate{key.label, key.node_type, std::move(display), confidence, source});
  return key;
}

}  // namespace vesk_extract
