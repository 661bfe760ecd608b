#pragma once
// Where an image is split between two readers: in the middle of the widest gap between lines near
// its middle, so that no line is cut and the lines on either side keep rows of margin.

#include <cstdint>
#include <optional>

#include "changed_bands.h"
#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

struct RowSplit {
  Band upper;
  Band lower;
  // Where they meet: a line read on either belongs to the side its middle lies on.
  std::uint32_t cut = 0;
};

// The rows of `image` in two of about the same height, cut through the middle of the widest run
// of the quietest rows of its middle third (those with fewest changes of luma); none when the
// image has fewer than eight `margin`s of rows, too few for two readers to pay.
std::optional<RowSplit> split_rows(const stream::imp::CgImage& image, std::uint32_t margin);

// Whether `line` (its box on the whole image of `height` rows) stands on the side of the cut it
// was read on.
inline bool on_its_side(const Observation& line, bool upper, std::uint32_t cut, std::uint32_t height) {
  const bool above = (line.y + line.h / 2) * height < cut;
  return above == upper;
}

}  // namespace vesk_capture::ocr::imp
