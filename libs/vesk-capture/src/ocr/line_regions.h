#pragma once
// The pixels under recognised lines: a line's box in pixels, comparing and blanking it, placing a
// line among others in reading order, and joining the pieces of a row. What a second reading of
// part of a page is built from.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/frame_image.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

// An image's luma, one byte a pixel, rows `width` apart: what the recogniser reads, and what is
// kept of a page read.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> luma;
};

GreyImage grey_of(const stream::imp::CgImage& image);
// The same into `grey`, whose memory is reused: a frame's worth of fresh pages costs more in page
// faults than computing the luma does.
void grey_into(const stream::imp::CgImage& image, GreyImage& grey);

// Turns a page that is mostly dark (light text on a dark theme) into dark on light, in place.
// Tesseract reads a line it finds light on dark twice (as it is, and inverted); handed dark on
// light, it reads it once. Lines of the other polarity on the page are still found and inverted by
// Tesseract itself.
void dark_to_light(GreyImage& grey);

// A rectangle of pixels, right and bottom exclusive; empty when right <= left or bottom <= top.
struct PixelBox {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// Whether two boxes share a pixel.
inline bool intersect(const PixelBox& a, const PixelBox& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// The line's box on a width × height image, grown by `pad` pixels on every side, within the image.
PixelBox box_of(const Observation& line, std::uint32_t width, std::uint32_t height, std::uint32_t pad);

// Pixels around a line's ink that the recogniser also looks at: a fifth of its height, at least 2.
std::uint32_t context_pad(const PixelBox& ink);

// Whether `now` has the luma of `before` (an image of the same size) inside `box`.
bool same_pixels(const GreyImage& before, const stream::imp::CgImage& now, const PixelBox& box);

// The colour (BGRA, as one word) that most pixels just outside `box` have: its background. None when
// the box is the whole image.
std::optional<std::uint32_t> background_of(const stream::imp::CgImage& image, const PixelBox& box);

// Paints `box` in the colour that most pixels just outside it have: the line disappears into its
// background.
void blank(stream::imp::CgImage& image, const PixelBox& box);
void blank(GreyImage& image, const PixelBox& box);

// Puts `line` into `lines` (in reading order) where it reads: before the first line below it in
// its column (lines whose horizontal extent overlaps it), after the last one above it there, and
// by height alone when no line shares its column.
void insert_in_reading_order(std::vector<Observation>& lines, Observation line);

// Whether `text` holds an ideograph (Chinese).
bool has_ideographs(const std::string& text);

// Pieces of one row (boxes that share most of their height) joined left to right into one line,
// without a space where ideographic text meets, with one elsewhere; the confidence is the pieces'
// mean weighted by width. Lines of other rows are left as they are, in their order.
std::vector<Observation> joined_rows(std::vector<Observation> pieces);

}  // namespace vesk_capture::ocr::imp
