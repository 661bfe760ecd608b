#pragma once
// The rows of a page that are read again: bands around what changed since the page was last read,
// stacked into one smaller page, and the boxes read there put back where they stand on the page.
// Tesseract's cost follows the pixels it lays out as well as the text it reads, so the rows that
// did not change are left out rather than handed over blank.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "line_regions.h"
#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

// Rows [top, bottom) of a page.
struct Band {
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;
};

// Rows read above and below what is read again on a page of `height` rows: room for the recogniser
// to see a line as one, about a hundredth of the height (at least 8 rows).
inline std::uint32_t band_margin(std::uint32_t height) { return std::max<std::uint32_t>(8, height / 80); }

// The bands of `now` to read again: the rows whose luma differs from `before` (an image of the same
// size) and the rows of `stale` (boxes of lines read before whose pixels changed, so that the whole
// height of such a line is read even where only part of it changed), each grown by `margin` rows
// within the image; bands that touch are one. Top to bottom.
std::vector<Band> changed_bands(const GreyImage& before, const stream::imp::CgImage& now,
                                const std::vector<PixelBox>& stale, std::uint32_t margin);

// The rows of `boxes` on a page of `height` rows, each grown by `margin` rows within the page;
// bands that touch are one. Top to bottom.
std::vector<Band> bands_around(const std::vector<PixelBox>& boxes, std::uint32_t height, std::uint32_t margin);

// The rows of `bands` of `image`, one under another, as one image of the same width, in `out`
// (whose memory is reused).
void stack_rows(const stream::imp::CgImage& image, const std::vector<Band>& bands, stream::imp::CgImage& out);

// A line read on the stacked image of `bands`, with its box as fractions of the page of height
// `page_height` that the bands were taken from. The band is the one holding the line's middle.
Observation placed_back(Observation line, const std::vector<Band>& bands, std::uint32_t page_height);

}  // namespace vesk_capture::ocr::imp
