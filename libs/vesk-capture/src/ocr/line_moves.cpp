// Finding the lines of the last page read on a new image: in place, or moved as a whole.

#include "line_moves.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>
#include <utility>

namespace vesk_capture::ocr::imp {

namespace {

// A line is looked for elsewhere by this many pixels of one of its rows: enough that a window of
// them rarely repeats on a screen, few enough that short words have one.
constexpr std::uint32_t kAnchorWidth = 32;
// Places looked at per line where its anchor's pixels recur (repeated words, rules of dashes).
constexpr std::size_t kCandidatesPerLine = 8;
// Shifts that lines of other places took, tried on a line that found none of its own.
constexpr std::size_t kMovesTried = 8;

constexpr std::uint64_t kHashBase = 1099511628211ull;

// A row segment of a line to look for: its hash, the line and where the segment lay.
struct Anchor {
  std::uint64_t key = 0;
  std::size_t line = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

const std::uint8_t* row_of(const GreyImage& image, std::uint32_t y) { return image.luma.data() + std::size_t{y} * image.width; }

std::uint64_t hash_of(const std::uint8_t* pixels, std::uint32_t n) {
  std::uint64_t h = 0;
  for (std::uint32_t i = 0; i < n; ++i) h = h * kHashBase + pixels[i];
  return h;
}

// The segment of the line's ink with the most changes of luma: the most telling of its pixels.
// None when its ink is narrower than an anchor or has no change at all.
std::optional<Anchor> anchor_of(const GreyImage& page, const PixelBox& ink, std::size_t line) {
  if (ink.empty() || ink.right - ink.left < kAnchorWidth) return std::nullopt;
  std::uint32_t best_y = ink.top, best_x = ink.left;
  std::size_t best = 0;
  for (std::uint32_t y = ink.top; y < ink.bottom; ++y) {
    const std::uint8_t* row = row_of(page, y);
    // Changes between neighbours inside the window [x, x + kAnchorWidth), slid along the row.
    std::size_t changes = 0;
    for (std::uint32_t x = ink.left + 1; x < ink.left + kAnchorWidth; ++x) changes += row[x] != row[x - 1];
    for (std::uint32_t x = ink.left;; ++x) {
      if (changes > best) best = changes, best_x = x, best_y = y;
      if (x + kAnchorWidth >= ink.right) break;
      changes -= row[x + 1] != row[x];
      changes += row[x + kAnchorWidth] != row[x + kAnchorWidth - 1];
    }
  }
  if (best == 0) return std::nullopt;
  return Anchor{hash_of(row_of(page, best_y) + best_x, kAnchorWidth), line, best_x, best_y};
}

// Every place on `now` where an anchor's pixels may recur, as the shift of its line; at most
// kCandidatesPerLine per line, in scan order.
std::vector<std::vector<Shift>> candidate_shifts(std::vector<Anchor> anchors, const GreyImage& now, std::size_t lines) {
  std::vector<std::vector<Shift>> out(lines);
  if (anchors.empty() || now.width < kAnchorWidth) return out;
  std::sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) { return a.key < b.key; });
  // Most windows of a screen match no anchor: a bit per top 16 bits of the hash turns them away.
  std::vector<std::uint64_t> filter(std::size_t{1} << 10, 0);
  for (const Anchor& a : anchors) filter[a.key >> 54] |= std::uint64_t{1} << ((a.key >> 48) & 63);
  std::uint64_t top_power = 1;
  for (std::uint32_t i = 1; i < kAnchorWidth; ++i) top_power *= kHashBase;
  for (std::uint32_t y = 0; y < now.height; ++y) {
    const std::uint8_t* row = row_of(now, y);
    std::uint64_t h = hash_of(row, kAnchorWidth);
    for (std::uint32_t x = 0;; ++x) {
      if ((filter[h >> 54] >> ((h >> 48) & 63)) & 1) {
        auto [from, to] = std::equal_range(anchors.begin(), anchors.end(), Anchor{.key = h},
                                           [](const Anchor& a, const Anchor& b) { return a.key < b.key; });
        for (; from != to; ++from) {
          auto& found = out[from->line];
          if (found.size() < kCandidatesPerLine)
            found.push_back(Shift{static_cast<std::int32_t>(x) - static_cast<std::int32_t>(from->x),
                                  static_cast<std::int32_t>(y) - static_cast<std::int32_t>(from->y)});
        }
      }
      if (x + kAnchorWidth >= now.width) break;
      h = (h - row[x] * top_power) * kHashBase + row[x + kAnchorWidth];
    }
  }
  return out;
}

PixelBox shifted(const PixelBox& box, Shift s) {
  return PixelBox{static_cast<std::uint32_t>(static_cast<std::int64_t>(box.left) + s.dx),
                  static_cast<std::uint32_t>(static_cast<std::int64_t>(box.top) + s.dy),
                  static_cast<std::uint32_t>(static_cast<std::int64_t>(box.right) + s.dx),
                  static_cast<std::uint32_t>(static_cast<std::int64_t>(box.bottom) + s.dy)};
}

}  // namespace

bool same_at(const GreyImage& before, const GreyImage& now, const PixelBox& box, Shift shift) {
  assert(before.width == now.width && before.height == now.height);
  assert(box.right <= before.width && box.bottom <= before.height);
  if (box.empty()) return true;
  const std::int64_t left = std::int64_t{box.left} + shift.dx, top = std::int64_t{box.top} + shift.dy;
  if (left < 0 || top < 0 || left + (box.right - box.left) > now.width || top + (box.bottom - box.top) > now.height)
    return false;
  for (std::uint32_t y = box.top; y < box.bottom; ++y) {
    const std::uint8_t* was = row_of(before, y) + box.left;
    const std::uint8_t* is = row_of(now, static_cast<std::uint32_t>(y + shift.dy)) + left;
    if (std::memcmp(was, is, box.right - box.left) != 0) return false;
  }
  return true;
}

PixelBox context_box(const Observation& line, std::uint32_t width, std::uint32_t height) {
  // Along the row, what stands beside a line reads with it (a character typed after a word); above
  // and below, a pixel's row is enough: the line at the bottom of a terminal that scrolled is found
  // though the rows under it changed.
  const PixelBox ink = box_of(line, width, height, 0);
  const std::uint32_t pad = context_pad(ink);
  return PixelBox{ink.left > pad ? ink.left - pad : 0, ink.top > 0 ? ink.top - 1 : 0, std::min(width, ink.right + pad),
                  std::min(height, ink.bottom + 1)};
}

Placement place_lines(const GreyImage& before, const std::vector<Observation>& lines, const GreyImage& now) {
  assert(before.width == now.width && before.height == now.height);
  const std::uint32_t width = now.width, height = now.height;
  Placement out;
  out.shifts.resize(lines.size());
  std::vector<PixelBox> ink(lines.size()), context(lines.size());
  std::vector<PixelBox> claimed;  // where placed lines' ink lies on `now`
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ink[i] = box_of(lines[i], width, height, 0);
    context[i] = context_box(lines[i], width, height);
    if (same_at(before, now, context[i], {})) {
      out.shifts[i] = Shift{};
      claimed.push_back(ink[i]);
    }
  }
  std::vector<Anchor> anchors;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!out.shifts[i])
      if (auto a = anchor_of(before, ink[i], i)) anchors.push_back(*a);
  if (anchors.empty() && claimed.size() == lines.size()) return out;

  // The places where a line's anchor recurs and the whole line stands, and how many lines each
  // shift explains: a scrolled terminal or a dragged window moves many lines by one shift.
  auto candidates = candidate_shifts(std::move(anchors), now, lines.size());
  std::vector<std::pair<Shift, std::size_t>> votes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::erase_if(candidates[i], [&](Shift s) { return s == Shift{} || !same_at(before, now, context[i], s); });
    for (const Shift s : candidates[i]) {
      auto v = std::find_if(votes.begin(), votes.end(), [&](const auto& p) { return p.first == s; });
      if (v == votes.end()) {
        votes.emplace_back(s, 1);
      } else {
        ++v->second;
      }
    }
  }
  std::stable_sort(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const auto rank = [&](Shift s) {
    return static_cast<std::size_t>(std::find_if(votes.begin(), votes.end(), [&](const auto& p) { return p.first == s; }) -
                                    votes.begin());
  };

  // Each line takes the most common shift at which it stands, unless another line took those
  // pixels first; a line without places of its own tries the shifts most lines took.
  // Larger lines first: a row read whole takes its pixels before pieces of it read earlier do.
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto area = [&](std::size_t i) { return std::uint64_t{ink[i].right - ink[i].left} * (ink[i].bottom - ink[i].top); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
  std::vector<std::pair<Shift, std::size_t>> taken;
  for (const std::size_t i : order) {
    if (out.shifts[i]) continue;
    std::vector<Shift> tries = std::move(candidates[i]);
    std::sort(tries.begin(), tries.end(), [&](Shift a, Shift b) { return rank(a) < rank(b); });
    const std::size_t own = tries.size();
    for (std::size_t k = 0; k < std::min(votes.size(), kMovesTried); ++k)
      if (std::find(tries.begin(), tries.end(), votes[k].first) == tries.end()) tries.push_back(votes[k].first);
    for (std::size_t t = 0; t < tries.size(); ++t) {
      const Shift s = tries[t];
      if (t >= own && !same_at(before, now, context[i], s)) continue;
      const PixelBox at = shifted(ink[i], s);
      if (std::any_of(claimed.begin(), claimed.end(), [&](const PixelBox& c) { return intersect(c, at); })) continue;
      out.shifts[i] = s;
      claimed.push_back(at);
      auto v = std::find_if(taken.begin(), taken.end(), [&](const auto& p) { return p.first == s; });
      if (v == taken.end()) {
        taken.emplace_back(s, 1);
      } else {
        ++v->second;
      }
      break;
    }
  }
  std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [s, n] : taken) out.moves.push_back(s);

  // A line whose ink stands but whose context changed (something was drawn close beside it) is
  // read again where it stands, with what is beside it now.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (out.shifts[i] || ink[i].empty()) continue;
    std::vector<Shift> tries = {Shift{}};
    tries.insert(tries.end(), out.moves.begin(), out.moves.end());
    for (const Shift s : tries) {
      if (!same_at(before, now, ink[i], s)) continue;
      const PixelBox c = context[i];
      const auto clamp = [](std::int64_t v, std::uint32_t size) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, size));
      };
      out.ink_found_at.push_back(PixelBox{clamp(std::int64_t{c.left} + s.dx, width), clamp(std::int64_t{c.top} + s.dy, height),
                                          clamp(std::int64_t{c.right} + s.dx, width),
                                          clamp(std::int64_t{c.bottom} + s.dy, height)});
      break;
    }
  }
  return out;
}

Observation moved(Observation line, Shift shift, std::uint32_t width, std::uint32_t height) {
  line.x += static_cast<double>(shift.dx) / width;
  line.y += static_cast<double>(shift.dy) / height;
  return line;
}

}  // namespace vesk_capture::ocr::imp
