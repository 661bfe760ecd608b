#pragma once
// Telling whether two file labels name one thing despite a cut-off path or characters that text
// recognition misreads.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vesk_store::knowledge {

// Why two distinct labels are one thing.
enum class LabelMatch : std::uint8_t {
  Suffix,      // one label ends with the other
  OcrVariant,  // they differ only at characters OCR confuses
};

// Per segment of a set of labels (pieces between " ", "-", ".", "/" and "_"), the number of labels
// containing it.
using SegmentCounts = std::unordered_map<std::string, std::uint64_t>;

// Least segment count of a word that can explain a misread part.
inline constexpr std::uint64_t MISREAD_MIN_SUPPORT = 3;

}  // namespace vesk_store::knowledge
