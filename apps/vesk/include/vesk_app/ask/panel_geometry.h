#pragma once
// Where the ask panel sits and how big it is: fresh, compact or expanded, and with the inspector
// pane opened or closed. Rectangles are in screen coordinates with y growing downwards.

#include <QRect>

namespace vesk_app::ask {

inline constexpr int kCompactHeight = 190;

// A freshly shown panel: 48 % of the visible width (560 to 860), compact, centred, its top edge
// 11 % of the visible height below the top of the visible area.
QRect fresh_frame(const QRect& visible);
// The same panel compact (190 high) or expanded (70 % of the visible height, at most 640): the
// top edge stays unless the bottom would leave the visible area.
QRect sized_frame(const QRect& panel, const QRect& visible, bool compact);
// The panel with the inspector pane opened (260 wider, within the visible width less 24) or
// closed (260 narrower, never below 420); moved left when it would pass the right edge.
QRect inspector_frame(const QRect& panel, const QRect& visible, bool open);
// The column's usable width: what the inspector leaves of the content, less the margins; at least 260.
int column_width(int content_width, int inspector_width);

}  // namespace vesk_app::ask
