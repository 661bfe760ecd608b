// The ask panel's rows.
#include "vesk_app/ask/result_rows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "vesk_app/ink.h"

namespace vesk_app::ask {
namespace {

// Returns the given Ink colour with its alpha replaced. The amber tints of cited rows use it.
QColor with_alpha(Ink::Colour colour, double alpha) {
  QColor c = Ink::color(colour);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

}  // namespace

Row::Row(int width, const std::vector<QWidget*>& views, bool plain) : plain_(plain) {
  // Hover is enabled so that enterEvent and leaveEvent arrive and drive the hover highlight.
  setAttribute(Qt::WA_Hover);
  setFixedWidth(width);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(7, 6, 7, 6);
  v->setSpacing(2);
  for (QWidget* view : views) v->addWidget(view, 0, Qt::AlignLeft);
}

void Row::set_on_open(std::function<void()> on_open) {
  on_open_ = std::move(on_open);
  // The pointing cursor is shown only while there is an action. Clearing the action returns the
  // inherited cursor.
  if (on_open_) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

void Row::set_cited(bool cited) {
  cited_ = cited;
  update();
}

// Plain rows are transparent unless hovered. Cited rows get an amber tint of 0.2, or 0.3 on hover.
// Other rows switch from surface to sunken on hover.
QColor Row::background() const {
  if (plain_) return hovering_ ? Ink::color(Ink::Colour::sunken) : QColor(Qt::transparent);
  if (cited_) return with_alpha(Ink::Colour::amber, hovering_ ? 0.3 : 0.2);
  return Ink::color(hovering_ ? Ink::Colour::sunken : Ink::Colour::surface);
}

QColor Row::border() const {
  if (plain_) return QColor(Qt::transparent);
  if (cited_) return with_alpha(Ink::Colour::amber, 0.55);
  return Ink::color(hovering_ ? Ink::Colour::line : Ink::Colour::line_soft);
}

int Row::border_width() const { return plain_ ? 0 : 1; }

void Row::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.0, 7.0);
  p.fillPath(shape, background());
  // Plain rows have a border width of 0, so no outline is stroked.
  if (border_width() > 0) p.strokePath(shape, QPen(border(), border_width()));
}

void Row::enterEvent(QEnterEvent* event) {
  // Only rows that can be opened light up on hover, so static rows do not look clickable.
  // leaveEvent clears the flag either way.
  if (on_open_) {
    hovering_ = true;
    update();
  }
  QWidget::enterEvent(event);
}

void Row::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QWidget::leaveEvent(event);
}

// A new size means a new tracking area: the hover state starts again from outside.
void Row::resizeEvent(QResizeEvent* event) {
  hovering_ = false;
  update();
  QWidget::resizeEvent(event);
}

void Row::mousePressEvent(QMouseEvent* event) {
  if (on_open_) {
    // The action may replace the page this row is on; the row goes later, never under its own feet.
    auto open = on_open_;
    // The copy lives on the stack, so the running action survives even if the call reassigns
    // on_open_. Returning here keeps the press from reaching the base class.
    open();
    return;
  }
  QWidget::mousePressEvent(event);
}

void Row::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
  QWidget::changeEvent(event);
}

// Example: 1 source gives "1 source". 12 sources with sources_truncated gives "at least 12
// sources". A missing count reads "0 sources".
QString source_phrase(const Reply& node) {
  const std::int64_t n = int_member(node, "sources").value_or(0);
  const QString word = n == 1 ? QStringLiteral("source") : QStringLiteral("sources");
  const QString count = QString::number(n) + QLatin1Char(' ') + word;
  return bool_member(node, "sources_truncated").value_or(false) ? QStringLiteral("at least ") + count : count;
}

}  // namespace vesk_app::ask
