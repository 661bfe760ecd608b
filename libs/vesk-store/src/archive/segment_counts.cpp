// The per-piece counts of a set of labels, which the misread-part test weighs against.

#include <string_view>
#include <unordered_set>

#include "knowledge/label_pieces.h"
#include "vesk_store/archive/capture_stats.h"

namespace vesk_store::archive {

SegmentCounts segment_counts(std::span<const std::string> labels) {
  SegmentCounts counts;
  std::unordered_set<std::string_view> seen;
  for (const std::string& label : labels) {
    seen.clear();
    const std::string_view text(label);
    std::size_t start = 0;
    // The separators are ASCII, so splitting bytes never cuts a multi-byte character.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && !knowledge::is_label_separator(text[i])) continue;
      if (i > start) {
        const std::string_view piece = text.substr(start, i - start);
        if (seen.insert(piece).second) ++counts[std::string(piece)];
      }
      start = i + 1;
    }
  }
  return counts;
}

}  // namespace vesk_store::archive
