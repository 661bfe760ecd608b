#pragma once
// The application's palette: each colour has a light and a dark value, chosen by the palette in
// force, except the recording dot, which is the same in both.

#include <QColor>
#include <QPalette>

namespace vesk_app::Ink {

enum class Colour : unsigned char {
  ground, surface, sunken, line, line_soft, text, text2, muted,
  amber, amber_bg, amber_line, flag, flag_bg, agent, dot,
};

// Whether a palette is a dark one: its window colour is darker than mid-grey.
bool is_dark(const QPalette& palette);
QColor color(Colour colour, bool dark);
// The colour under the application's current palette.
QColor color(Colour colour);

}  // namespace vesk_app::Ink
