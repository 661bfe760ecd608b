// Bands of changed rows, stacked for reading and read boxes put back on the page.

#include "changed_bands.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vesk_capture::ocr::imp {

using stream::imp::CgImage;

namespace {

// Runs of flagged rows, each grown by `margin` within the page, touching ones joined.
std::vector<Band> bands_of_rows(const std::vector<bool>& flagged, std::uint32_t margin) {
  const auto height = static_cast<std::uint32_t>(flagged.size());
  std::vector<Band> out;
  for (std::uint32_t y = 0; y < height;) {
    if (!flagged[y]) {
      ++y;
      continue;
    }
    std::uint32_t end = y;
    while (end < height && flagged[end]) ++end;
    const Band band{y > margin ? y - margin : 0, std::min(height, end + margin)};
    if (!out.empty() && band.top <= out.back().bottom) {
      out.back().bottom = band.bottom;
    } else {
      out.push_back(band);
    }
    y = end;
  }
  return out;
}

void flag_rows_of(const std::vector<PixelBox>& boxes, std::vector<bool>& flagged) {
  for (const PixelBox& box : boxes)
    for (std::uint32_t y = box.top; y < std::min<std::size_t>(box.bottom, flagged.size()); ++y) flagged[y] = true;
}

}  // namespace

bool changed_within(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves, const PixelBox& box) {
  for (std::uint32_t y = box.top; y < std::min(box.bottom, now.height); ++y)
    for (std::uint32_t x = box.left; x < std::min(box.right, now.width); ++x)
      if (!seen_before(before, now, moves, x, y)) return true;
  return false;
}

std::vector<Band> changed_bands(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves,
                                const std::vector<PixelBox>& stale, std::uint32_t margin) {
  assert(before.width == now.width && before.height == now.height);
  std::vector<bool> changed(now.height, false);
  for (std::uint32_t y = 0; y < now.height; ++y) {
    const std::size_t at = std::size_t{y} * now.width;
    if (std::memcmp(before.luma.data() + at, now.luma.data() + at, now.width) == 0) continue;
    for (std::uint32_t x = 0; x < now.width; ++x) {
      if (!seen_before(before, now, moves, x, y)) {
        changed[y] = true;
        break;
      }
    }
  }
  flag_rows_of(stale, changed);
  return bands_of_rows(changed, margin);
}

std::vector<Band> bands_around(const std::vector<PixelBox>& boxes, std::uint32_t height, std::uint32_t margin) {
  std::vector<bool> flagged(height, false);
  flag_rows_of(boxes, flagged);
  return bands_of_rows(flagged, margin);
}

std::size_t split_between(const std::vector<Band>& bands, std::uint32_t margin) {
  std::uint32_t total = 0;
  for (const Band& band : bands) total += band.bottom - band.top;
  if (bands.size() < 2 || total < 8 * margin) return 0;
  std::size_t best = 1;
  std::uint32_t above = 0, best_off = total;
  for (std::size_t k = 1; k < bands.size(); ++k) {
    above += bands[k - 1].bottom - bands[k - 1].top;
    const std::uint32_t off = above > total - above ? above - (total - above) : (total - above) - above;
    if (off < best_off) best = k, best_off = off;
  }
  return best;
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
