#pragma once
// The small vocabulary of text and layout pieces the windows share: section labels, titles, body
// text, notes, numbered steps and separators. Every label is plain text in a palette colour.

#include <QFont>
#include <QString>

#include "vesk_app/ink_widgets.h"

class QFrame;

namespace vesk_app::text_styles {

// The margin unit of the onboarding panel, whose column is 640 - 2 * pad wide.
inline constexpr int kPad = 26;

// The system font (or its monospaced form) at `points` and `weight`.
QFont font(double points, QFont::Weight weight, bool mono = false);

// One line, upper-cased, monospaced 9-point medium, muted.
InkLabel* section(const QString& text);
// Wrapping, 21-point semibold.
InkLabel* title(const QString& text);
// Wrapping at `width`, 13.5-point regular.
InkLabel* body(const QString& text, int width);
// Wrapping at `width`, 11.5-point regular, muted.
InkLabel* meta(const QString& text, int width);
// The number (monospaced 12-point medium, muted, 14 wide) beside the title (13.5-point medium) over
// the text (11.5-point, muted), both wrapping at width - 24.
QWidget* step(int number, const QString& title, const QString& text, int width);
// A horizontal line `width` wide.
QFrame* rule(int width);

}  // namespace vesk_app::text_styles
