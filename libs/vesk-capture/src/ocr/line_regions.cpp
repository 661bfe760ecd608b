// The pixels under recognised lines, reading order among lines, and pieces of a row joined.

#include "line_regions.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "vesk_base/unicode.h"

namespace vesk_capture::ocr::imp {

namespace {

using stream::imp::CgImage;

// A pixel of `Pixel` (4 bytes: BGRA, 1 byte: luma) at (x, y) of rows `stride` bytes apart.
template <class Pixel>
Pixel pixel_at(const std::uint8_t* data, std::size_t stride, std::uint32_t x, std::uint32_t y) {
  // The pixel is copied byte by byte because a four-byte pixel inside a byte buffer need not be
  // aligned for a 32-bit load.
  Pixel v;
  std::memcpy(&v, data + std::size_t{y} * stride + std::size_t{x} * sizeof(Pixel), sizeof(Pixel));
  return v;
}

// The value most of `values` have (the smallest of equally common ones).
std::uint32_t most_common(std::vector<std::uint32_t> values) {
  assert(!values.empty());
  // Sorting gathers equal values into runs. Because the comparison below is strict, the first and
  // smallest of equally long runs wins: {3, 1, 3, 1, 2} sorts to 1 1 2 3 3, and 1 wins over 3.
  std::sort(values.begin(), values.end());
  std::uint32_t best = values.front();
  std::size_t best_run = 0;
  // `i` jumps to the end of each run, so every value is looked at once after the sort.
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j < values.size() && values[j] == values[i]) ++j;
    if (j - i > best_run) best = values[i], best_run = j - i;
    i = j;
  }
  return best;
}

// The colour most pixels of the ring just outside `box` have, on rows `stride` bytes apart.
template <class Pixel>
std::optional<Pixel> ring_colour(const std::uint8_t* data, std::size_t stride, std::uint32_t width, std::uint32_t height,
                                 const PixelBox& box) {
  assert(box.right <= width && box.bottom <= height);
  std::vector<std::uint32_t> ring;
  // Only the sides of the ring that lie inside the image are sampled, and corners are never taken.
  // A box in the top-left corner is judged by the row below it and the column to its right alone.
  const bool above = box.top > 0, below = box.bottom < height;
  const bool left = box.left > 0, right = box.right < width;
  for (std::uint32_t x = box.left; x < box.right; ++x) {
    if (above) ring.push_back(pixel_at<Pixel>(data, stride, x, box.top - 1));
    if (below) ring.push_back(pixel_at<Pixel>(data, stride, x, box.bottom));
  }
  for (std::uint32_t y = box.top; y < box.bottom; ++y) {
    if (left) ring.push_back(pixel_at<Pixel>(data, stride, box.left - 1, y));
    if (right) ring.push_back(pixel_at<Pixel>(data, stride, box.right, y));
  }
  if (ring.empty()) return std::nullopt;  // the box is the whole image: nothing tells its background
  // Luma bytes are widened to 32 bits for counting and narrowed back without loss; BGRA words keep
  // all four channels as one value.
  return static_cast<Pixel>(most_common(std::move(ring)));
}

// Paints `box` in the colour that most pixels just outside it have, on rows `stride` bytes apart.
template <class Pixel>
void blank_pixels(std::uint8_t* data, std::size_t stride, std::uint32_t width, std::uint32_t height, const PixelBox& box) {
  if (box.empty()) return;
  const auto colour = ring_colour<Pixel>(data, stride, width, height, box);
  // With no ring colour, the image is left untouched.
  if (!colour) return;
  for (std::uint32_t y = box.top; y < box.bottom; ++y) {
    std::uint8_t* row = data + std::size_t{y} * stride;
    for (std::uint32_t x = box.left; x < box.right; ++x) std::memcpy(row + std::size_t{x} * sizeof(Pixel), &*colour, sizeof(Pixel));
  }
}

bool overlaps_horizontally(const Observation& a, const Observation& b) {
  // The overlap must be strictly positive, so lines whose extents only touch are in different
  // columns.
  return std::min(a.x + a.w, b.x + b.w) > std::max(a.x, b.x);
}

}  // namespace

PixelBox box_of(const Observation& line, std::uint32_t width, std::uint32_t height, std::uint32_t pad) {
  const auto edge = [](double fraction, std::uint32_t size, double grow) {
    // The edge is rounded to the nearest pixel, then grown, then clamped to [0, size]. With width
    // 1000 and pad 3, x 0.1 gives left 97, and a right edge of 0.999 gives 1002, clamped to 1000.
    const double v = std::round(fraction * size) + grow;
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(size)));
  };
  return PixelBox{edge(line.x, width, -double(pad)), edge(line.y, height, -double(pad)),
                  edge(line.x + line.w, width, pad), edge(line.y + line.h, height, pad)};
}

std::uint32_t context_pad(const PixelBox& ink) {
  // An empty ink box counts as height 0 and gets the minimum. Height 20 gives 4; height 7 gives 1,
  // raised to 2.
  return std::max<std::uint32_t>(2, (ink.bottom > ink.top ? ink.bottom - ink.top : 0) / 5);
}

GreyImage grey_of(const CgImage& image) {
  GreyImage grey;
  grey_into(image, grey);
  return grey;
}

void grey_into(const CgImage& image, GreyImage& grey) {
  grey.width = image.width;
  grey.height = image.height;
  // Resizing a reused buffer keeps its capacity. Grey rows are packed `width` apart, while source
  // rows are `bytes_per_row` apart.
  grey.luma.resize(std::size_t{image.width} * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.bgra.data() + std::size_t{y} * image.bytes_per_row;
    std::uint8_t* out = grey.luma.data() + std::size_t{y} * image.width;
    for (std::uint32_t x = 0; x < image.width; ++x) out[x] = stream::imp::luma(row + std::size_t{x} * 4);
  }
}

void dark_to_light(GreyImage& grey) {
  std::array<std::size_t, 256> counts{};
  for (const std::uint8_t v : grey.luma) ++counts[v];
  std::size_t dark = 0;
  for (std::size_t v = 0; v < 128; ++v) dark += counts[v];
  // The page is inverted only when strictly more than half of its pixels are below 128. With 100
  // pixels, 50 dark leaves it as it is and 51 dark inverts it.
  if (2 * dark <= grey.luma.size()) return;
  for (std::uint8_t& v : grey.luma) v = static_cast<std::uint8_t>(255 - v);
}

// Luma is recomputed from each BGRA pixel and compared against the stored grey, stopping at the
// first difference.
bool same_pixels(const GreyImage& before, const CgImage& now, const PixelBox& box) {
  assert(before.width == now.width && before.height == now.height);
  for (std::uint32_t y = box.top; y < box.bottom; ++y) {
    const std::uint8_t* was = before.luma.data() + std::size_t{y} * before.width;
    const std::uint8_t* row = now.bgra.data() + std::size_t{y} * now.bytes_per_row;
    for (std::uint32_t x = box.left; x < box.right; ++x)
      if (was[x] != stream::imp::luma(row + std::size_t{x} * 4)) return false;
  }
  return true;
}

std::optional<std::uint32_t> background_of(const CgImage& image, const PixelBox& box) {
  if (box.empty()) return std::nullopt;
  return ring_colour<std::uint32_t>(image.bgra.data(), image.bytes_per_row, image.width, image.height, box);
}

void blank(CgImage& image, const PixelBox& box) {
  blank_pixels<std::uint32_t>(image.bgra.data(), image.bytes_per_row, image.width, image.height, box);
}

void blank(GreyImage& image, const PixelBox& box) {
  // The stride of a grey image is its width, since its rows are packed.
  blank_pixels<std::uint8_t>(image.luma.data(), image.width, image.width, image.height, box);
}

void insert_in_reading_order(std::vector<Observation>& lines, Observation line) {
  std::optional<std::size_t> below, after_above;
  // Lines are scanned in list order, and only those sharing the new line's column count. A line
  // with the same top counts as above. The first column line lower down ends the scan.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!overlaps_horizontally(lines[i], line)) continue;
    if (lines[i].y > line.y) {
      below = i;
      break;
    }
    after_above = i + 1;
  }
  std::size_t at = lines.size();
  if (below) {
    at = *below;
  } else if (after_above) {
    at = *after_above;
  } else {
    // With no line in its column, the new line goes before the first line lower on the page
    // anywhere, or at the end. For example, with A (y 0.1, same column) and B (y 0.5, other
    // column), a new line at 0.3 lands after A, at index 1.
    at = static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(), [&](const Observation& o) { return o.y > line.y; }) - lines.begin());
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

bool has_ideographs(const std::string& text) {
  const std::u32string scalars = vesk_base::unicode::decode(text);
  return std::any_of(scalars.begin(), scalars.end(), vesk_base::unicode::is_ideographic);
}

std::vector<Observation> joined_rows(std::vector<Observation> pieces) {
  namespace uni = vesk_base::unicode;
  std::vector<Observation> out;
  for (Observation& piece : pieces) {
    const auto same_row = [&](const Observation& o) {
      const double shared = std::min(o.y + o.h, piece.y + piece.h) - std::max(o.y, piece.y);
      // Rows match when their vertical overlap exceeds half the shorter height: heights 0.02 and
      // 0.03 overlapping by 0.012 match, since 0.012 > 0.01.
      return shared > 0.5 * std::min(o.h, piece.h);
    };
    // A piece joins the first matching row already built, so a row grows piece by piece in input
    // order.
    auto row = std::find_if(out.begin(), out.end(), same_row);
    if (row == out.end()) {
      out.push_back(std::move(piece));
      continue;
    }
    // When both pieces start at the same x, the row already built comes first.
    const bool row_first = row->x <= piece.x;
    const Observation& left = row_first ? *row : piece;
    const Observation& right = row_first ? piece : *row;
    const std::u32string a = uni::decode(left.text), b = uni::decode(right.text);
    // No space is put between the pieces when the left one ends with an ideograph or the right one
    // starts with one.
    const bool tight = (!a.empty() && uni::is_ideographic(a.back())) || (!b.empty() && uni::is_ideographic(b.front()));
    const double width = left.w + right.w;
    Observation joined{
        .text = left.text + (tight ? "" : " ") + right.text,
        .confidence = width > 0 ? (left.confidence * left.w + right.confidence * right.w) / width : left.confidence,
        .x = std::min(left.x, right.x),
        .y = std::min(left.y, right.y),
        .w = std::max(left.x + left.w, right.x + right.w) - std::min(left.x, right.x),
        .h = std::max(left.y + left.h, right.y + right.h) - std::min(left.y, right.y),
    };
    *row = std::move(joined);
  }
  return out;
}

}  // namespace vesk_capture::ocr::imp
