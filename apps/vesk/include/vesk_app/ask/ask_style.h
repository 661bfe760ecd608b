#pragma once
// The ask panel's layout constants, its date phrases and the label kinds its screens are made of.

#include <QString>
#include <cstdint>

#include "vesk_app/ink_widgets.h"

class QWidget;

namespace vesk_app::ask {

namespace Style {
inline constexpr int pad = 22;      // the panel's margin unit
inline constexpr int panelW = 260;  // the inspector pane's width
// The inspector's text width: the pane less its insets.
inline constexpr int inspector_text = panelW - 28;

// Moments in milliseconds since 1970, in the user's time zone and locale.
QString captured(std::int64_t ms);  // "MMMM d, HH:mm:ss"
QString expires(std::int64_t ms);   // "MMMM d"
QString medium_date_short_time(std::int64_t ms);
}  // namespace Style

// "1 source", "2 sources": the count and the word, with an "s" unless the count is 1.
QString plural(std::int64_t n, const QString& word);

// A wrapping label of `points` (system font, or monospaced) that wraps at `width`.
InkLabel* wrapping(const QString& text, double points, Ink::Colour colour, int width, bool mono = false,
                   QFont::Weight weight = QFont::Normal);
// The panel's small print: wrapping monospaced 10.5-point regular (unwrapped when `width` is 0).
InkLabel* note(const QString& text, int width = 0, Ink::Colour colour = Ink::Colour::muted);
// One line, cut in the middle (or at the tail) to fit `width`.
InkLabel* one_line(const QString& text, const QFont& font, Ink::Colour colour, int width,
                   Qt::TextElideMode elide = Qt::ElideMiddle);
// The page titles: 19-point medium in the serif design where the system has one.
QFont title_font();
// An empty view `height` high.
QWidget* spacer(int height);

}  // namespace vesk_app::ask
