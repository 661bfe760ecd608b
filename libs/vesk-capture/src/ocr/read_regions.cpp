// Regions of a page read again: new pixels grouped, widened over their run of text, stacked.

#include "read_regions.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace vesk_capture::ocr::imp {

using stream::imp::CgImage;

namespace {

// New pixels are grouped on a grid of cells this many pixels wide and high: a cell is new when a
// pixel of it is.
constexpr std::uint32_t kCellWidth = 8;
constexpr std::uint32_t kCellHeight = 4;

// Regions at most this many lines tall (besides their margins) are read as blocks of text.
constexpr std::uint32_t kBlockLines = 8;

// A pixel counts as text, not background, when its luma is this far from the background's.
constexpr int kInkContrast = 40;

std::uint8_t luma_at(const GreyImage& image, std::uint32_t x, std::uint32_t y) {
  return image.luma[std::size_t{y} * image.width + x];
}

bool is_ink(std::uint8_t luma, std::uint8_t background) { return std::abs(int{luma} - int{background}) > kInkContrast; }

PixelBox joined(const PixelBox& a, const PixelBox& b) {
  return PixelBox{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The luma most pixels of the ring just outside `box` have (inside the page).
std::uint8_t background_around(const GreyImage& page, const PixelBox& box) {
  std::array<std::uint32_t, 256> counts{};
  const auto count = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && y >= 0 && x < page.width && y < page.height)
      ++counts[luma_at(page, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))];
  };
  for (std::int64_t x = std::int64_t{box.left} - 1; x <= box.right; ++x) {
    count(x, std::int64_t{box.top} - 1);
    count(x, box.bottom);
  }
  for (std::int64_t y = box.top; y < box.bottom; ++y) {
    count(std::int64_t{box.left} - 1, y);
    count(box.right, y);
  }
  return static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// What a column of a box holds: nothing but background, some text, or no background at all (an
// edge, a rule).
enum class Column { blank, text, edge };

// Whether column `x` has no background anywhere in rows [top, bottom) grown by half a line each way:
// a window's frame or a rule goes on past a line of text, a tall glyph ("l", "|") does not.
bool edge_at(const GreyImage& page, std::uint32_t x, std::uint32_t top, std::uint32_t bottom, std::uint8_t background,
             const TextScale& scale) {
  const std::uint32_t reach = scale.line_height / 2;
  const std::uint32_t from = top > reach ? top - reach : 0, to = std::min(page.height, bottom + reach);
  for (std::uint32_t y = from; y < to; ++y)
    if (!is_ink(luma_at(page, x, y), background)) return false;
  return true;
}

}  // namespace

bool changed_within(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves, const PixelBox& box) {
  for (std::uint32_t y = box.top; y < std::min(box.bottom, now.height); ++y)
    for (std::uint32_t x = box.left; x < std::min(box.right, now.width); ++x)
      if (!seen_before(before, now, moves, x, y)) return true;
  return false;
}

std::vector<PixelBox> rows_around(const std::vector<PixelBox>& boxes, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t margin) {
  std::vector<bool> flagged(height, false);
  for (const PixelBox& box : boxes)
    for (std::uint32_t y = box.top; y < std::min(box.bottom, height); ++y) flagged[y] = true;
  std::vector<PixelBox> out;
  for (std::uint32_t y = 0; y < height;) {
    if (!flagged[y]) {
      ++y;
      continue;
    }
    std::uint32_t end = y;
    while (end < height && flagged[end]) ++end;
    const PixelBox rows{0, y > margin ? y - margin : 0, width, std::min(height, end + margin)};
    if (!out.empty() && rows.top <= out.back().bottom) {
      out.back().bottom = rows.bottom;
    } else {
      out.push_back(rows);
    }
    y = end;
  }
  return out;
}

TextScale scale_of(const std::vector<Observation>& lines, std::uint32_t height) {
  TextScale scale;
  if (lines.empty() || height == 0) return scale;
  std::vector<double> heights;
  heights.reserve(lines.size());
  for (const Observation& line : lines) heights.push_back(line.h * height);
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  const double median = heights[heights.size() / 2];
  if (median >= 4 && median <= height) scale.line_height = static_cast<std::uint32_t>(std::lround(median));
  return scale;
}

std::vector<PixelBox> new_pixel_boxes(const GreyImage& before, const GreyImage& now, const std::vector<Shift>& moves,
                                      const TextScale& scale) {
  assert(before.width == now.width && before.height == now.height);
  const std::uint32_t columns = (now.width + kCellWidth - 1) / kCellWidth;
  const std::uint32_t rows = (now.height + kCellHeight - 1) / kCellHeight;
  std::vector<std::uint8_t> cell(std::size_t{columns} * rows, 0);
  for (std::uint32_t y = 0; y < now.height; ++y) {
    const std::size_t at = std::size_t{y} * now.width;
    if (std::memcmp(before.luma.data() + at, now.luma.data() + at, now.width) == 0) continue;
    for (std::uint32_t x = 0; x < now.width; ++x) {
      std::uint8_t& c = cell[std::size_t{y / kCellHeight} * columns + x / kCellWidth];
      if (!c && !seen_before(before, now, moves, x, y)) c = 1;
    }
  }
  // Cells joined across less than a line height of blank cells along a row (what lies farther is
  // joined, if it is one run of text, by widening over the text; never across a window's edge),
  // or half a line height down.
  const std::uint32_t reach_x = std::max<std::uint32_t>(1, scale.line_height / kCellWidth);
  const std::uint32_t reach_y = std::max<std::uint32_t>(1, scale.line_height / 2 / kCellHeight);
  std::vector<std::uint32_t> label(cell.size(), 0);
  std::vector<PixelBox> out;
  std::vector<std::size_t> todo;
  for (std::size_t start = 0; start < cell.size(); ++start) {
    if (!cell[start] || label[start] != 0) continue;
    const auto id = static_cast<std::uint32_t>(out.size() + 1);
    PixelBox box{now.width, now.height, 0, 0};
    label[start] = id;
    todo.assign(1, start);
    while (!todo.empty()) {
      const std::size_t at = todo.back();
      todo.pop_back();
      const auto cx = static_cast<std::uint32_t>(at % columns), cy = static_cast<std::uint32_t>(at / columns);
      box = joined(box, PixelBox{cx * kCellWidth, cy * kCellHeight, std::min(now.width, (cx + 1) * kCellWidth),
                                 std::min(now.height, (cy + 1) * kCellHeight)});
      const std::uint32_t x0 = cx > reach_x ? cx - reach_x : 0, x1 = std::min(columns - 1, cx + reach_x);
      const std::uint32_t y0 = cy > reach_y ? cy - reach_y : 0, y1 = std::min(rows - 1, cy + reach_y);
      for (std::uint32_t ny = y0; ny <= y1; ++ny)
        for (std::uint32_t nx = x0; nx <= x1; ++nx) {
          const std::size_t n = std::size_t{ny} * columns + nx;
          if (cell[n] && label[n] == 0) label[n] = id, todo.push_back(n);
        }
    }
    out.push_back(box);
  }
  return out;
}

PixelBox widened_over_text(const GreyImage& page, PixelBox box, const TextScale& scale) {
  if (box.empty()) return box;
  assert(box.right <= page.width && box.bottom <= page.height);
  const std::uint8_t background = background_around(page, box);
  const std::uint32_t gap = scale.run_gap();
  const auto ink = [&](std::uint8_t v) { return is_ink(v, background); };
  // Up and down only over the glyphs the box cuts through: half a line each way at most.
  const std::uint32_t top_limit = box.top > scale.line_height / 2 ? box.top - scale.line_height / 2 : 0;
  const std::uint32_t bottom_limit = std::min(page.height, box.bottom + scale.line_height / 2);
  for (int round = 0; round < 3; ++round) {
    const PixelBox was = box;
    // Along the rows, over the run of text and the blanks inside it.
    const auto column = [&](std::uint32_t x) {
      std::uint32_t n = 0;
      for (std::uint32_t y = box.top; y < box.bottom; ++y) n += ink(luma_at(page, x, y));
      if (n == 0) return Column::blank;
      return n == box.bottom - box.top && edge_at(page, x, box.top, box.bottom, background, scale) ? Column::edge
                                                                                                : Column::text;
    };
    for (std::uint32_t x = box.left, blanks = 0; x > 0 && blanks <= gap;) {
      const Column c = column(--x);
      if (c == Column::edge) break;
      if (c == Column::text) {
        box.left = x, blanks = 0;
      } else {
        ++blanks;
      }
    }
    for (std::uint32_t x = box.right, blanks = 0; x < page.width && blanks <= gap; ++x) {
      const Column c = column(x);
      if (c == Column::edge) break;
      if (c == Column::text) {
        box.right = x + 1, blanks = 0;
      } else {
        ++blanks;
      }
    }
    // To the emptiest row within reach above and below (the first blank one): the gap between
    // lines, or where the glyphs of touching lines meet.
    const auto ink_in_row = [&](std::uint32_t y) {
      std::uint32_t n = 0;
      for (std::uint32_t x = box.left; x < box.right; ++x) n += ink(luma_at(page, x, y));
      return n;
    };
    if (box.top > top_limit && ink_in_row(box.top - 1) > 0) {
      std::uint32_t top = box.top, least = UINT32_MAX;
      for (std::uint32_t y = box.top; y > top_limit; --y) {
        const std::uint32_t n = ink_in_row(y - 1);
        if (n < least) least = n, top = y;
        if (n == 0) break;
      }
      box.top = top;
    }
    if (box.bottom < bottom_limit && ink_in_row(box.bottom) > 0) {
      std::uint32_t bottom = box.bottom, least = UINT32_MAX;
      for (std::uint32_t y = box.bottom; y < bottom_limit; ++y) {
        const std::uint32_t n = ink_in_row(y);
        if (n < least) least = n, bottom = y;
        if (n == 0) break;
      }
      box.bottom = bottom;
    }
    if (box.left == was.left && box.right == was.right && box.top == was.top && box.bottom == was.bottom) break;
  }
  return box;
}

bool edge_between(const GreyImage& page, const PixelBox& line, std::uint32_t from, std::uint32_t to) {
  if (line.empty()) return false;
  assert(line.right <= page.width && line.bottom <= page.height);
  const std::uint8_t background = background_around(page, line);
  const TextScale scale{.line_height = line.bottom - line.top};
  for (std::uint32_t x = from; x < std::min(to, page.width); ++x)
    if (edge_at(page, x, line.top, line.bottom, background, scale)) return true;
  return false;
}

std::vector<PixelBox> split_at_edges(const GreyImage& page, const PixelBox& box, const TextScale& scale) {
  if (box.empty()) return {};
  assert(box.right <= page.width && box.bottom <= page.height);
  const std::uint8_t background = background_around(page, box);
  std::vector<PixelBox> out;
  std::optional<PixelBox> part;  // the columns with text since the last edge
  for (std::uint32_t x = box.left; x < box.right; ++x) {
    std::uint32_t n = 0;
    for (std::uint32_t y = box.top; y < box.bottom; ++y) n += is_ink(luma_at(page, x, y), background);
    if (n == box.bottom - box.top && edge_at(page, x, box.top, box.bottom, background, scale)) {
      if (part) out.push_back(*part), part.reset();
    } else if (n > 0) {
      if (part) {
        part->right = x + 1;
      } else {
        part = PixelBox{x, box.top, x + 1, box.bottom};
      }
    }
  }
  if (part) out.push_back(*part);
  // Each part between the rows that hold no background across it and half a line beyond (a
  // window's top or bottom edge, a rule; a glyph's stroke ends within its word), narrowed to the
  // rows that hold text.
  const std::uint32_t reach = scale.line_height / 2;
  std::vector<PixelBox> rows;
  for (const PixelBox& p : out) {
    const std::uint32_t from = p.left > reach ? p.left - reach : 0, to = std::min(page.width, p.right + reach);
    std::optional<PixelBox> run;
    for (std::uint32_t y = p.top; y < p.bottom; ++y) {
      std::uint32_t n = 0, beyond = 0;
      for (std::uint32_t x = from; x < to; ++x) {
        const bool ink = is_ink(luma_at(page, x, y), background);
        if (x >= p.left && x < p.right) {
          n += ink;
        } else {
          beyond += ink;
        }
      }
      if (n + beyond == to - from) {
        if (run) rows.push_back(*run), run.reset();
      } else if (n > 0) {
        if (run) {
          run->bottom = y + 1;
        } else {
          run = PixelBox{p.left, y, p.right, y + 1};
        }
      }
    }
    if (run) rows.push_back(*run);
  }
  return rows;
}

std::vector<PixelBox> read_regions(const GreyImage& page, std::vector<PixelBox> boxes, const TextScale& scale) {
  // Each box on its own side of the edges inside it (the frames between windows), widened over its
  // text.
  std::vector<PixelBox> regions;
  for (const PixelBox& box : boxes)
    for (const PixelBox& part : split_at_edges(page, box, scale))
      for (const PixelBox& side : split_at_edges(page, widened_over_text(page, part, scale), scale)) regions.push_back(side);
  // Overlapping regions are one: a line is read once, whole.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < regions.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < regions.size(); ++j)
        if (intersect(regions[i], regions[j])) {
          regions[i] = joined(regions[i], regions[j]);
          regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
  }
  // A region taller than a block is read as blocks, cut at rows no text crosses: a page's layout
  // of it costs more than the reading, and unsure rows of it go to the three languages by the
  // word. A region with no such row where a cut is due stays whole, read with the page's layout.
  std::vector<PixelBox> out;
  const std::uint32_t block = kBlockLines * scale.line_height;
  for (const PixelBox& region : regions) {
    const std::uint8_t background = background_around(page, region);
    const auto blank = [&](std::uint32_t y) {
      for (std::uint32_t x = region.left; x < region.right; ++x)
        if (is_ink(luma_at(page, x, y), background)) return false;
      return true;
    };
    PixelBox rest = region;
    while (rest.bottom - rest.top > block) {
      std::uint32_t cut = rest.top + block;
      while (cut > rest.top + scale.line_height && !blank(cut)) --cut;
      if (cut <= rest.top + scale.line_height) break;
      out.push_back(PixelBox{rest.left, rest.top, rest.right, cut});
      rest.top = cut;
    }
    out.push_back(rest);
  }
  std::sort(out.begin(), out.end(), [](const PixelBox& a, const PixelBox& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return out;
}

bool blocks_only(const std::vector<PixelBox>& regions, const TextScale& scale) {
  return std::all_of(regions.begin(), regions.end(), [&](const PixelBox& r) {
    return r.bottom - r.top <= kBlockLines * scale.line_height;
  });
}

std::size_t split_between(const std::vector<std::uint64_t>& costs) {
  if (costs.size() < 2) return 0;
  std::uint64_t total = 0;
  for (const std::uint64_t c : costs) total += c;
  std::size_t best = 1;
  std::uint64_t above = 0, best_off = total;
  for (std::size_t k = 1; k < costs.size(); ++k) {
    above += costs[k - 1];
    const std::uint64_t off = above > total - above ? above - (total - above) : (total - above) - above;
    if (off < best_off) best = k, best_off = off;
  }
  return best;
}

std::vector<std::uint64_t> areas_of(const std::vector<PixelBox>& regions) {
  std::vector<std::uint64_t> out;
  out.reserve(regions.size());
  for (const PixelBox& r : regions) out.push_back(std::uint64_t{r.right - r.left} * (r.bottom - r.top));
  return out;
}

bool mostly_inside(const Observation& line, const PixelBox& region, std::uint32_t width, std::uint32_t height) {
  const PixelBox box = box_of(line, width, height, 0);
  if (box.empty()) return false;
  const std::uint64_t w = std::min(box.right, region.right) > std::max(box.left, region.left)
                              ? std::min(box.right, region.right) - std::max(box.left, region.left)
                              : 0;
  const std::uint64_t h = std::min(box.bottom, region.bottom) > std::max(box.top, region.top)
                              ? std::min(box.bottom, region.bottom) - std::max(box.top, region.top)
                              : 0;
  return 2 * w * h > std::uint64_t{box.right - box.left} * (box.bottom - box.top);
}

std::uint64_t stacked_height(const std::vector<PixelBox>& regions, std::uint32_t margin) {
  std::uint64_t height = 0;
  for (const PixelBox& r : regions) height += std::uint64_t{r.bottom - r.top} + 2 * std::uint64_t{margin};
  return height;
}

void stack_regions(const CgImage& page, const std::vector<PixelBox>& regions, std::uint32_t margin, CgImage& out) {
  std::uint32_t width = 0;
  for (const PixelBox& r : regions) {
    assert(!r.empty() && r.right <= page.width && r.bottom <= page.height);
    width = std::max(width, r.right - r.left + 2 * margin);
  }
  assert(stacked_height(regions, margin) <= UINT32_MAX);
  const auto height = static_cast<std::uint32_t>(stacked_height(regions, margin));
  out.width = width;
  out.height = height;
  out.bytes_per_row = std::size_t{width} * 4;
  out.bgra.resize(out.bytes_per_row * height);
  std::uint8_t* to = out.bgra.data();
  for (const PixelBox& r : regions) {
    const std::uint32_t colour = background_of(page, r).value_or(0xffffffffu);
    const auto fill = [&](std::uint8_t* from, std::size_t bytes) {
      for (std::size_t x = 0; x < bytes; x += 4) std::memcpy(from + x, &colour, 4);
    };
    const std::size_t bytes = std::size_t{r.right - r.left} * 4, lead = std::size_t{margin} * 4;
    for (std::uint32_t y = 0; y < margin; ++y, to += out.bytes_per_row) fill(to, out.bytes_per_row);
    for (std::uint32_t y = r.top; y < r.bottom; ++y, to += out.bytes_per_row) {
      fill(to, lead);
      std::memcpy(to + lead, page.bgra.data() + std::size_t{y} * page.bytes_per_row + std::size_t{r.left} * 4, bytes);
      fill(to + lead + bytes, out.bytes_per_row - lead - bytes);
    }
    for (std::uint32_t y = 0; y < margin; ++y, to += out.bytes_per_row) fill(to, out.bytes_per_row);
  }
}

Observation placed_back(Observation line, const std::vector<PixelBox>& regions, std::uint32_t margin,
                        std::uint32_t width, std::uint32_t height) {
  std::uint32_t stacked_width = 0;
  for (const PixelBox& r : regions) stacked_width = std::max(stacked_width, r.right - r.left + 2 * margin);
  const auto stacked = static_cast<double>(stacked_height(regions, margin));
  if (regions.empty() || stacked == 0 || width == 0 || height == 0) return line;
  const double top = line.y * stacked, tall = line.h * stacked;
  const double left = line.x * stacked_width, wide = line.w * stacked_width;
  const double middle = top + tall / 2;
  double start = 0;
  const PixelBox* at = &regions.back();
  for (const PixelBox& r : regions) {
    if (middle < start + (r.bottom - r.top + 2 * margin)) {
      at = &r;
      break;
    }
    start += r.bottom - r.top + 2 * margin;
  }
  if (at == &regions.back()) start = stacked - double(at->bottom - at->top + 2 * margin);
  line.x = (left - margin + at->left) / width;
  line.y = (top - start - margin + at->top) / height;
  line.w = wide / width;
  line.h = tall / height;
  return line;
}

}  // namespace vesk_capture::ocr::imp
