#pragma once
// The rows of a page that are read again: bands around what changed since the page was last read,
// stacked into one smaller page, and the boxes read there put back where they stand on the page.
// Tesseract's cost follows the pixels it lays out as well as the text it reads, so the rows that
// did not change are left out rather than handed over blank.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "line_moves.h"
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

// Whether the pixel at (x, y) of `now` is one of `before` (an image of the same size): the same in
// place, or the same as the pixel that stood `moves` away from it (something moved there whole).
inline bool seen_before(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves,
                        std::uint32_t x, std::uint32_t y) {
  const std::uint8_t v = now.luma[std::size_t{y} * now.width + x];
  if (before.luma[std::size_t{y} * before.width + x] == v) return true;
  for (const Shift& s : moves) {
    const std::int64_t bx = std::int64_t{x} - s.dx, by = std::int64_t{y} - s.dy;
    if (bx >= 0 && by >= 0 && bx < before.width && by < before.height &&
        before.luma[static_cast<std::size_t>(by) * before.width + static_cast<std::size_t>(bx)] == v)
      return true;
  }
  return false;
}

// Whether some pixel inside `box` of `now` was not seen before.
bool changed_within(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves, const PixelBox& box);

// The bands of `now` to read again: the rows with a pixel not seen before (`before` is an image of
// the same size, `moves` what moved on it) and the rows of `stale` (boxes of lines whose pixels
// changed, so that the whole height of such a line is read even where only part of it changed),
// each grown by `margin` rows within the image; bands that touch are one. Top to bottom.
std::vector<Band> changed_bands(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves,
                                const std::vector<PixelBox>& stale, std::uint32_t margin);

// The rows of `boxes` on a page of `height` rows, each grown by `margin` rows within the page;
// bands that touch are one. Top to bottom.
std::vector<Band> bands_around(const std::vector<PixelBox>& boxes, std::uint32_t height, std::uint32_t margin);

// Where `bands` are split between two readers: the index of the first band of the second, so that
// both have about as many rows; 0 (no split) when there is one band, or fewer rows than eight
// `margin`s, too few for two readers to pay.
std::size_t split_between(const std::vector<Band>& bands, std::uint32_t margin);

// The rows of `bands` of `image`, one under another, as one image of the same width, in `out`
// (whose memory is reused).
void stack_rows(const stream::imp::CgImage& image, const std::vector<Band>& bands, stream::imp::CgImage& out);

// A line read on the stacked image of `bands`, with its box as fractions of the page of height
// `page_height` that the bands were taken from. The band is the one holding the line's middle.
Observation placed_back(Observation line, const std::vector<Band>& bands, std::uint32_t page_height);

}  // namespace vesk_capture::ocr::imp
