#include <algorithm>

#include "vesk_capture/windows.h"

namespace vesk_capture::windows {

std::vector<const WindowInfo*> windows_on(const displays::Rect& display, std::span<const WindowInfo> windows) {
  std::vector<const WindowInfo*> out;
  for (const WindowInfo& w : windows)
    if (w.alpha > 0.01 && overlap_area(w.bounds, display) > 0.0) out.push_back(&w);
  std::stable_sort(out.begin(), out.end(), [](const WindowInfo* a, const WindowInfo* b) { return a->order < b->order; });
  return out;
}

const WindowInfo* topmost_on(const displays::Rect& display, std::span<const WindowInfo> windows,
                             const std::function<bool(const WindowInfo&)>& excluded) {
  const double threshold = 0.02 * std::max(display.width * display.height, 0.0);
  for (const WindowInfo* w : windows_on(display, windows)) {
    if (w->layer != kLayerNormal) continue;
    if (excluded && excluded(*w)) continue;
    if (overlap_area(w->bounds, display) < threshold) continue;
    return w;
  }
  return nullptr;
}

}  // namespace vesk_capture::windows
