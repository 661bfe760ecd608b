#include <algorithm>

#include "vesk_capture/windows.h"

namespace vesk_capture::windows {

double overlap_area(const displays::Rect& a, const displays::Rect& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return std::max(w, 0.0) * std::max(h, 0.0);
}

}  // namespace vesk_capture::windows
