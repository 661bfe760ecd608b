#pragma once
// The wrapping text rows of the interjection card, settings window and weekly review: plain text
// in one palette colour, a fixed width, and at most a number of lines (the rest cut off), with
// the whole text as the tooltip.

#include <QFont>
#include <QString>

#include "vesk_app/ink_widgets.h"

namespace vesk_app::interjection {

InkLabel* wrapping_label(const QString& text, double points, QFont::Weight weight, Ink::Colour colour, int lines,
                         int width);
// Sets the text and tooltip together.
void set_label_text(InkLabel* label, const QString& text);

}  // namespace vesk_app::interjection
