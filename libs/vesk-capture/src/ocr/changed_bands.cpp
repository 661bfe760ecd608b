// Bands of changed rows, stacked for reading and read boxes put back on the page.

#include "changed_bands.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vesk_capture::ocr::imp {

using stream::imp::CgImage;

std::vector<Band> changed_bands(const GreyImage& before, const CgImage& now, const std::vector<PixelBox>& stale,
                                std::uint32_t margin) {
  assert(before.width == now.width && before.height == now.height);
  std::vector<bool> changed(now.height, false);
  for (std::uint32_t y = 0; y < now.height; ++y) {
    const std::uint8_t* was = before.luma.data() + std::size_t{y} * before.width;
    const std::uint8_t* row = now.bgra.data() + std::size_t{y} * now.bytes_per_row;
    for (std::uint32_t x = 0; x < now.width; ++x) {
      if (was[x] != stream::imp::luma(row + std::size_t{x} * 4)) {
        changed[y] = true;
        break;
      }
    }
  }
  for (const PixelBox& box : stale)
    for (std::uint32_t y = box.top; y < std::min(box.bottom, now.height); ++y) changed[y] = true;

  std::vector<Band> out;
  for (std::uint32_t y = 0; y < now.height;) {
    if (!changed[y]) {
      ++y;
      continue;
    }
    std::uint32_t end = y;
    while (end < now.height && changed[end]) ++end;
    const Band band{y > margin ? y - margin : 0, std::min(now.height, end + margin)};
    if (!out.empty() && band.top <= out.back().bottom) {
      out.back().bottom = band.bottom;
    } else {
      out.push_back(band);
    }
    y = end;
  }
  return out;
}

void stack_rows(const CgImage& image, const std::vector<Band>& bands, CgImage& out) {
  std::uint32_t height = 0;
  for (const Band& band : bands) height += band.bottom - band.top;
  out.width = image.width;
  out.height = height;
  out.bytes_per_row = image.bytes_per_row;
  out.bgra.resize(image.bytes_per_row * height);
  std::uint8_t* to = out.bgra.data();
  for (const Band& band : bands) {
    assert(band.top < band.bottom && band.bottom <= image.height);
    const std::size_t bytes = image.bytes_per_row * (band.bottom - band.top);
    std::memcpy(to, image.bgra.data() + image.bytes_per_row * band.top, bytes);
    to += bytes;
  }
}

Observation placed_back(Observation line, const std::vector<Band>& bands, std::uint32_t page_height) {
  std::uint32_t stacked_height = 0;
  for (const Band& band : bands) stacked_height += band.bottom - band.top;
  if (bands.empty() || stacked_height == 0 || page_height == 0) return line;
  const double top = line.y * stacked_height, height = line.h * stacked_height;
  const double middle = top + height / 2;
  // The band holding the middle; past the last band, the last.
  double band_start = 0;
  const Band* at = &bands.back();
  for (const Band& band : bands) {
    const double size = band.bottom - band.top;
    if (middle < band_start + size) {
      at = &band;
      break;
    }
    band_start += size;
  }
  if (at == &bands.back()) band_start = stacked_height - double(at->bottom - at->top);
  line.y = (top - band_start + at->top) / page_height;
  line.h = height / page_height;
  return line;
}

}  // namespace vesk_capture::ocr::imp
