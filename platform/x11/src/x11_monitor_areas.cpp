// Which monitors show an area of the screen that no other kept monitor already shows.

#include <tuple>

#include "vesk_platform/x11_monitors.h"

namespace vesk_platform::x11 {
namespace {

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y &&
         std::int64_t{outer.x} + outer.width >= std::int64_t{inner.x} + inner.width &&
         std::int64_t{outer.y} + outer.height >= std::int64_t{inner.y} + inner.height;
}

// Of two monitors with one rectangle, the one to keep: the primary, then one with an EDID (a real
// output whose identity survives re-plugging), then the earlier.
bool preferred(std::span<const Monitor> monitors, std::size_t a, std::size_t b) {
  const auto rank = [&](std::size_t i) { return std::tuple(monitors[i].randr_primary, monitors[i].has_edid); };
  if (rank(a) != rank(b)) return rank(a) > rank(b);
  return a < b;
}

}  // namespace

std::vector<std::size_t> each_area_once(std::span<const Monitor> monitors) {
  // Containment with that tie-break orders the monitors strictly, so a monitor within any other
  // lies within one that is kept: dropping every monitor within another leaves each area once.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    bool covered = false;
    for (std::size_t j = 0; j < monitors.size() && !covered; ++j)
      covered = j != i && contains(monitors[j].area, monitors[i].area) &&
                (monitors[j].area != monitors[i].area || preferred(monitors, j, i));
    if (!covered) kept.push_back(i);
  }
  return kept;
}

}  // namespace vesk_platform::x11
