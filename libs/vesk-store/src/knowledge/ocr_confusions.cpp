// The pure label tests: OCR-confusable characters, cut-off paths, and misread label parts.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "vesk_base/unicode.h"
#include "label_pieces.h"
#include "vesk_store/knowledge/label_match.h"
#include "vesk_store/knowledge/node.h"

namespace vesk_store::knowledge {

namespace {

namespace uni = vesk_base::unicode;

// Characters text recognition mistakes for one another, each pair in both directions. Exact and
// case-sensitive: an upper-case letter is confusable with nothing.
constexpr std::pair<char32_t, char32_t> kConfusable[] = {
    {U'0', U'o'}, {U'1', U'l'}, {U'1', U'i'}, {U't', U'l'}, {U'i', U'l'}, {U'c', U'e'}, {U'g', U'q'},
    {U'd', U'q'}, {U'v', U'y'}, {U'v', U'u'}, {U'n', U'h'}, {U'b', U'h'}, {U'_', U'-'}, {U'.', U','},
};

constexpr bool confusable(char32_t x, char32_t y) noexcept {
  for (auto [p, q] : kConfusable) {
    if ((x == p && y == q) || (x == q && y == p)) return true;
  }
  return false;
}

std::uint64_t times_three_saturating(std::uint64_t n) noexcept {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return n > kMax / 3 ? kMax : n * 3;
}

}  // namespace

bool only_ocr_confusions(std::string_view a, std::string_view b) noexcept {
  if (a == b) return false;
  if (uni::count_scalars(a) != uni::count_scalars(b)) return false;
  std::size_t i = 0;
  std::size_t j = 0;
  bool differed = false;
  while (i < a.size() && j < b.size()) {
    const char32_t x = uni::next(a, i);
    const char32_t y = uni::next(b, j);
    if (x == y) continue;
    if (!confusable(x, y)) return false;
    differed = true;
  }
  // Different bytes that decode alike (two ill-formed sequences) are not a confusion.
  return differed;
}

std::optional<LabelMatch> same_thing(std::string_view a, std::string_view b) noexcept {
  if (a == b) return std::nullopt;
  if (uni::count_scalars(a) < MIN_FILE_MATCH_CHARS) return std::nullopt;
  if (uni::count_scalars(b) < MIN_FILE_MATCH_CHARS) return std::nullopt;
  if (a.ends_with(b) || b.ends_with(a)) return LabelMatch::Suffix;
  if (only_ocr_confusions(a, b)) return LabelMatch::OcrVariant;
  return std::nullopt;
}

std::uint64_t misread_parts(std::string_view label, const SegmentCounts& segment_counts) {
  if (segment_counts.empty()) return 0;
  std::uint64_t misread = 0;
  std::string part;
  auto judge = [&] {
    if (part.empty()) return;
    const auto own = segment_counts.find(part);
    const std::uint64_t threshold =
        std::max(MISREAD_MIN_SUPPORT, times_three_saturating(own == segment_counts.end() ? 0 : own->second));
    for (const auto& [word, count] : segment_counts) {
      if (count >= threshold && only_ocr_confusions(part, word)) {
        ++misread;
        break;
      }
    }
    part.clear();
  };
  // The separators are ASCII, so splitting bytes never cuts a multi-byte character.
  for (char c : label) {
    if (is_label_separator(c)) {
      judge();
    } else {
      part.push_back(c);
    }
  }
  judge();
  return misread;
}

}  // namespace vesk_store::knowledge
