// Splitting an image at a quiet row near its middle.

#include "row_split.h"

#include <cstdlib>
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
  std::uint32_t cut = height / 2;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (std::uint32_t y = height / 3; y <= 2 * height / 3; ++y) {
    const std::size_t changes = changes_in_row(image, y);
    const auto off = [&](std::uint32_t row) { return std::abs(static_cast<std::int64_t>(row) - height / 2); };
    if (changes < fewest || (changes == fewest && off(y) < off(cut))) cut = y, fewest = changes;
  }
  return RowSplit{.upper = Band{0, std::min(height, cut + margin)}, .lower = Band{cut - margin, height}, .cut = cut};
}

}  // namespace vesk_capture::ocr::imp
