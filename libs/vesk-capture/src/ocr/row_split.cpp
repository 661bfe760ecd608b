// Splitting an image at a quiet row near its middle.

#include "row_split.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <limits>

namespace vesk_capture::ocr::imp {

namespace {

// Changes of luma between neighbouring pixels of row `y`: many where a row crosses text, few
// between lines.
std::size_t changes_in_row(const stream::imp::CgImage& image, std::uint32_t y) {
  const std::uint8_t* row = image.bgra.data() + std::size_t{y} * image.bytes_per_row;
  std::size_t n = 0;
  std::uint8_t last = stream::imp::luma(row);
  for (std::uint32_t x = 1; x < image.width; ++x) {
    const std::uint8_t v = stream::imp::luma(row + std::size_t{x} * 4);
    n += v != last;
    last = v;
  }
  return n;
}

}  // namespace

std::optional<RowSplit> split_rows(const stream::imp::CgImage& image, std::uint32_t margin) {
  const std::uint32_t height = image.height;
  if (image.width == 0 || height < 8 * margin) return std::nullopt;
  // The quietest rows of the middle third: between lines, as a rule.
  const std::uint32_t from = height / 3, to = 2 * height / 3;
  std::vector<std::size_t> changes(to - from);
  for (std::uint32_t y = from; y < to; ++y) changes[y - from] = changes_in_row(image, y);
  const std::size_t fewest = *std::min_element(changes.begin(), changes.end());
  // The widest run of them, nearest the middle, cut through its middle: the lines on either side
  // keep as much of the gap between them as they can.
  std::uint32_t best_start = 0, best_length = 0, best_off = 0;
  for (std::uint32_t i = 0; i < changes.size();) {
    if (changes[i] != fewest) {
      ++i;
      continue;
    }
    std::uint32_t j = i;
    while (j < changes.size() && changes[j] == fewest) ++j;
    const std::uint32_t length = j - i;
    const auto off = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(from + (i + j) / 2) - height / 2));
    if (length > best_length || (length == best_length && off < best_off)) best_start = i, best_length = length, best_off = off;
    i = j;
  }
  const std::uint32_t cut = from + best_start + best_length / 2;
  return RowSplit{.upper = Band{0, cut}, .lower = Band{cut, height}, .cut = cut};
}

}  // namespace vesk_capture::ocr::imp
