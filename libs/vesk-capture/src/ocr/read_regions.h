#pragma once
// The parts of a page that are read again: boxes around the pixels that are new since the page was
// last read, widened to the whole run of text they belong to (a character typed at the end of a
// command reads with its command, a new log line with its row, not with the window beside it),
// and stacked into one smaller image for reading, with the boxes read there put back on the page.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "line_moves.h"
#include "line_regions.h"
#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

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

// Rows read above and below a line whose rows are read again on a page of `height` rows: room for
// the recogniser to see the line as one, about a hundredth of the height (at least 8 rows).
inline std::uint32_t band_margin(std::uint32_t height) { return std::max<std::uint32_t>(8, height / 80); }

// The full-width rows of `boxes` on a page of `width` × `height` pixels, each grown by `margin`
// rows within the page; rows that touch are one. Top to bottom.
std::vector<PixelBox> rows_around(const std::vector<PixelBox>& boxes, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t margin);

// How a page's text is measured when looking for the runs new pixels belong to.
struct TextScale {
  std::uint32_t line_height = 13;  // pixels, a usual line of the page's text
  // Blank columns that still belong to one run of text: words and table columns of one line are
  // closer than this, a window beside it is farther.
  std::uint32_t run_gap() const { return 3 * line_height; }
  // Room around what is read, so that the recogniser sees a line's height and baseline whole.
  std::uint32_t margin() const { return std::max<std::uint32_t>(8, line_height); }
};

// The usual height of `lines` on a page of `height` rows (their median); the default when there
// are none.
TextScale scale_of(const std::vector<Observation>& lines, std::uint32_t height);

// Boxes around the pixels of `now` not seen on `before` (images of the same size; `moves`, what
// moved), each grouping the new pixels that lie closer than a run gap across or half a line
// height down.
std::vector<PixelBox> new_pixel_boxes(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves,
                                      const TextScale& scale);

// `box` widened over the text it belongs to on `page`: along its rows over the columns with a pixel
// other than the background (the colour most pixels just around the box have), across blanks
// narrower than a run gap, never across an edge (a column with no background in its rows and half
// a line above and below: a window's frame, a rule); up and down over the rows of glyphs it cuts through, to the blank rows
// between lines.
PixelBox widened_over_text(const GreyImage& page, PixelBox box, const TextScale& scale);

// The parts of `box` between its edges (columns with no pixel of the background in its rows and
// half a line above and below, as between two windows; rows with none across a part, as a
// window's top or bottom edge), each narrowed to the columns and rows that hold text; none when it
// holds none.
std::vector<PixelBox> split_at_edges(const GreyImage& page, const PixelBox& box, const TextScale& scale);

// Whether a column in [from, to) of the rows of `line` on `page` is an edge (no background in the
// line's rows and half its height above and below, as the frame between two windows): what stands
// on its two sides is not one line.
bool edge_between(const GreyImage& page, const PixelBox& line, std::uint32_t from, std::uint32_t to);

// The regions to read: `boxes` widened over their text and merged where they overlap. Left to right
// within top to bottom.
std::vector<PixelBox> read_regions(const GreyImage& page, std::vector<PixelBox> boxes, const TextScale& scale);

// Whether every region is a few lines tall at most: read as blocks of text, without a page's
// layout.
bool blocks_only(const std::vector<PixelBox>& regions, const TextScale& scale);

// Where regions read at `costs` (in order) are split between two readers: the index of the first
// region of the second, so that both have about as much to read; 0 (no split) when there is one
// region. A thread's handover costs less than reading one line.
std::size_t split_between(const std::vector<std::uint64_t>& costs);

// The pixels of each region: what reading it costs when nothing more is known of it.
std::vector<std::uint64_t> areas_of(const std::vector<PixelBox>& regions);

// Whether most of `line` lies inside `region` (its box on a page of `width` × `height` pixels).
bool mostly_inside(const Observation& line, const PixelBox& region, std::uint32_t width, std::uint32_t height);

// The height of the image `stack_regions` makes of `regions` and `margin`.
std::uint64_t stacked_height(const std::vector<PixelBox>& regions, std::uint32_t margin);

// The regions of `page` one under another, each inside `margin` pixels of its own background (what
// stands around it on the page is left out), as one image as wide as the widest, in `out` (whose
// memory is reused).
void stack_regions(const stream::imp::CgImage& page, const std::vector<PixelBox>& regions, std::uint32_t margin,
                   stream::imp::CgImage& out);

// A line read on the image `stack_regions` made of `regions` and `margin`, with its box as
// fractions of the page of `width` × `height` pixels the regions were taken from. The region is the
// one holding the line's middle.
Observation placed_back(Observation line, const std::vector<PixelBox>& regions, std::uint32_t margin,
                        std::uint32_t width, std::uint32_t height);

}  // namespace vesk_capture::ocr::imp
