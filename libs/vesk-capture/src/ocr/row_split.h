#pragma once
// Where an image is split between two readers: at a quiet row near its middle, so that no line is
// cut, with rows shared around the cut for the recogniser to see the lines beside it whole.

#include <cstdint>
#include <optional>

#include "changed_bands.h"
#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

struct RowSplit {
  Band upper;
  Band lower;
  // A line read in the upper rows stands there when its middle is above this row, one read in the
  // lower rows when its middle is not: the two share rows around it.
  std::uint32_t cut = 0;
};

// The rows of `image` in two of about the same height, sharing `margin` rows on each side of the
// quietest row of its middle third (the one with fewest changes of luma); none when the image has
// fewer than eight margins of rows, too few for two readers to pay.
std::optional<RowSplit> split_rows(const stream::imp::CgImage& image, std::uint32_t margin);

// Whether `line` (its box on the whole image of `height` rows) stands on the side of the cut it
// was read on.
inline bool on_its_side(const Observation& line, bool upper, std::uint32_t cut, std::uint32_t height) {
  const bool above = (line.y + line.h / 2) * height < cut;
  return above == upper;
}

}  // namespace vesk_capture::ocr::imp
