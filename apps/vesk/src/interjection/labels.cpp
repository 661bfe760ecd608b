// Wrapping text rows with a line limit.
#include "vesk_app/interjection/labels.h"

#include <QFontMetrics>
#include <algorithm>

#include "vesk_app/text_styles.h"

namespace vesk_app::interjection {

InkLabel* wrapping_label(const QString& text, double points, QFont::Weight weight, Ink::Colour colour, int lines,
                         int width) {
  auto* label = new InkLabel(text, colour);
  label->setFont(text_styles::font(points, weight));
  label->setWordWrap(true);
  label->setFixedWidth(width);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Lines past the limit are cut off at the label's bottom edge; the lines kept keep their whole
  // height, with whatever the label itself adds to one line's spacing.
  const QFontMetrics metrics(label->font());
  label->setText(QStringLiteral("X"));
  const int extra = std::max(0, label->heightForWidth(width) - metrics.lineSpacing());
  label->setText(text);
  label->setMaximumHeight(metrics.lineSpacing() * lines + extra);
  label->setToolTip(text);
  return label;
}

void set_label_text(InkLabel* label, const QString& text) {
  if (label == nullptr) return;
  label->setText(text);
  label->setToolTip(text);
}

}  // namespace vesk_app::interjection
