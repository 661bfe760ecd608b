// The text and layout pieces.
#include "vesk_app/text_styles.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QFrame>

namespace vesk_app::text_styles {

// Size and weight are set after choosing the family, so they apply to the fixed font and to the
// default font alike.
QFont font(double points, QFont::Weight weight, bool mono) {
  QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
  f.setPointSizeF(points);
  f.setWeight(weight);
  return f;
}

namespace {

// A wrap width of zero or less leaves wrapping off and no maximum width.
InkLabel* label(const QString& text, Ink::Colour colour, const QFont& f, int wrap_width) {
  // The label is created without a parent; the caller must place it in a layout or otherwise own
  // it.
  auto* l = new InkLabel(text, colour);
  l->setFont(f);
  if (wrap_width > 0) {
    l->setWordWrap(true);
    l->setMaximumWidth(wrap_width);
  }
  return l;
}

}  // namespace

InkLabel* section(const QString& text) {
  return label(text.toUpper(), Ink::Colour::muted, font(9, QFont::Medium, true), 0);
}

InkLabel* title(const QString& text) {
  auto* l = label(text, Ink::Colour::text, font(21, QFont::DemiBold), 0);
  // Titles always wrap, but are given no maximum width, so the surrounding layout limits them.
  l->setWordWrap(true);
  return l;
}

InkLabel* body(const QString& text, int width) { return label(text, Ink::Colour::text, font(13.5, QFont::Normal), width); }

InkLabel* meta(const QString& text, int width) { return label(text, Ink::Colour::muted, font(11.5, QFont::Normal), width); }

// The number column is fixed at 14 pixels plus 10 of spacing, which is why the texts beside it
// wrap at width - 24.
QWidget* step(int number, const QString& title_text, const QString& text, int width) {
  auto* row = new QWidget();
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* n = label(QString::number(number), Ink::Colour::muted, font(12, QFont::Medium, true), 0);
  n->setFixedWidth(14);
  h->addWidget(n, 0, Qt::AlignTop);
  auto* v = new QVBoxLayout();
  v->setSpacing(2);
  v->addWidget(label(title_text, Ink::Colour::text, font(13.5, QFont::Medium), width - 24));
  v->addWidget(label(text, Ink::Colour::muted, font(11.5, QFont::Normal), width - 24));
  h->addLayout(v);
  return row;
}

// Fixed width, so the line does not stretch with its layout.
QFrame* rule(int width) {
  auto* line = new QFrame();
  line->setFrameShape(QFrame::HLine);
  line->setFixedWidth(width);
  return line;
}

}  // namespace vesk_app::text_styles
