// The ask panel's frames.
#include "vesk_app/ask/panel_geometry.h"

#include <algorithm>
#include <cmath>

#include "vesk_app/ask/ask_style.h"

namespace vesk_app::ask {

// The width is 48% of the visible width, clamped to 560–860, centred, with the top 11% down.
// Example: a 1440×900 area at the origin gives w = 691, x = lround(374.5) = 375 and top = 99.
QRect fresh_frame(const QRect& visible) {
  const int w = static_cast<int>(std::clamp(0.48 * visible.width(), 560.0, 860.0));
  const double mid_x = visible.x() + visible.width() / 2.0;
  const int top = visible.y() + static_cast<int>(std::lround(0.11 * visible.height()));
  return QRect(static_cast<int>(std::lround(mid_x - w / 2.0)), top, w, kCompactHeight);
}

QRect sized_frame(const QRect& panel, const QRect& visible, bool compact) {
  // The full height is 70% of the visible height, capped at 640.
  const int h = compact ? kCompactHeight : static_cast<int>(std::min(0.7 * visible.height(), 640.0));
  const int visible_bottom = visible.y() + visible.height();
  // The panel keeps its top unless its bottom would pass the visible bottom. In that case it moves
  // up by the overflow.
  const int bottom = std::min(visible_bottom, panel.y() + h);
  return QRect(panel.x(), bottom - h, panel.width(), h);
}

QRect inspector_frame(const QRect& panel, const QRect& visible, bool open) {
  // Opening widens the panel by panelW, up to the visible width less 24. Closing narrows it, but
  // never below 420.
  const int w = open ? std::min(visible.width() - 24, panel.width() + Style::panelW)
                     : std::max(panel.width() - Style::panelW, 420);
  int x = panel.x();
  const int visible_right = visible.x() + visible.width();
  // If the right edge overflows, the frame shifts left, but never past the visible left edge.
  if (x + w > visible_right) x = std::max(visible.x(), visible_right - w);
  return QRect(x, panel.y(), w, panel.height());
}

int column_width(int content_width, int inspector_width) {
  // The column keeps at least 260 px, however wide the inspector is.
  return std::max(260, content_width - inspector_width - 2 * Style::pad);
}

}  // namespace vesk_app::ask
