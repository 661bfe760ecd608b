#pragma once
// Telling whether two file labels name one thing despite a cut-off path or characters that text
// recognition misreads.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_store/archive/capture_stats.h"

namespace vesk_store::knowledge {

// Why two distinct labels are one thing.
enum class LabelMatch : std::uint8_t {
  Suffix,      // one label ends with the other
  OcrVariant,  // they differ only at characters OCR confuses
};

// Per segment of a set of labels (pieces between " ", "-", ".", "/" and "_"), the number of labels
// containing it (archive::segment_counts makes one).
using SegmentCounts = archive::SegmentCounts;

// Least segment count of a word that can explain a misread part.
inline constexpr std::uint64_t MISREAD_MIN_SUPPORT = 3;

// These need no database.

// Whether two labels of equal character count differ, and only at characters OCR confuses.
bool only_ocr_confusions(std::string_view a, std::string_view b) noexcept;
// Whether two distinct labels of at least ten characters each are one thing, and why.
std::optional<LabelMatch> same_thing(std::string_view a, std::string_view b) noexcept;
// How many parts of the label look like misreadings of a word common among the counted labels.
std::uint64_t misread_parts(std::string_view label, const SegmentCounts& segment_counts);

}  // namespace vesk_store::knowledge
