#pragma once
// Where the lines of a page read before stand on a new image: in place, or moved (a terminal that
// scrolled, a window that was dragged), found by their exact pixels, never by their text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "line_regions.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

// How far a line moved, in pixels: right and down are positive.
struct Shift {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool operator==(const Shift&) const = default;
};

// Whether `now` holds the luma of `before` inside `box` (on `before`) moved by `shift`; false when
// the moved box leaves `now`.
bool same_at(const GreyImage& before, const GreyImage& now, const PixelBox& box, Shift shift);

// The box of a line on a page, grown by the context the recogniser saw around its ink.
PixelBox context_box(const Observation& line, std::uint32_t width, std::uint32_t height);

// What became of the lines of a page on a new image of the same size.
struct Placement {
  // Per line: how far it moved when its ink and context stand unchanged somewhere on the new image
  // (no two lines on the same pixels); none when it is not found whole.
  std::vector<std::optional<Shift>> shifts;
  // The shifts that some line took, most taken first: what moved on the screen.
  std::vector<Shift> moves;
  // Lines not found whose ink alone stands somewhere (its context changed): where, so that they
  // are read again there.
  std::vector<PixelBox> ink_found_at;
};

// The lines of `lines` (read on `before`) as they stand on `now`, an image of the same size. A line
// is taken in place first; elsewhere only where its pixels are exactly those it was read from.
Placement place_lines(const GreyImage& before, const std::vector<Observation>& lines, const GreyImage& now);

// The line moved by `shift` on a page of `width` × `height` pixels.
Observation moved(Observation line, Shift shift, std::uint32_t width, std::uint32_t height);

}  // namespace vesk_capture::ocr::imp
