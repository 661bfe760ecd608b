// Wrapping text rows with a line limit.
#include "vesk_app/interjection/labels.h"

#include <QFontMetrics>

#include "vesk_app/text_styles.h"

namespace vesk_app::interjection {

InkLabel* wrapping_label(const QString& text, double points, QFont::Weight weight, Ink::Colour colour, int lines,
                         int width) {
  auto* label = new InkLabel(text, colour);
  label->setFont(text_styles::font(points, weight));
  label->setWordWrap(true);
  label->setFixedWidth(width);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Lines past the limit are cut off at the label's bottom edge.
  label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
  label->setToolTip(text);
  return label;
}

void set_label_text(InkLabel* label, const QString& text) {
  if (label == nullptr) return;
  label->setText(text);
  label->setToolTip(text);
}

}  // namespace vesk_app::interjection
