// Painted symbols, 72 pixels square, shown at 36 points.
#include "vesk_app/symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "vesk_app/ink.h"

namespace vesk_app::symbols {
namespace {

// Every symbol is drawn on a 72-pixel square that starts fully transparent, so only what draw
// paints is visible.
QIcon painted(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(72, 72);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return QIcon(pixmap);
}

}  // namespace

// A filled rounded square inset 8 pixels on each side, leaving room for the 2-pixel outline.
QIcon application() {
  return painted([](QPainter& p) {
    p.setPen(QPen(Ink::color(Ink::Colour::line), 2));
    p.setBrush(Ink::color(Ink::Colour::sunken));
    p.drawRoundedRect(QRectF(8, 8, 56, 56), 12, 12);
  });
}

// The same square as the application symbol, dashed and unfilled.
QIcon missing_application() {
  return painted([](QPainter& p) {
    p.setPen(QPen(Ink::color(Ink::Colour::muted), 3, Qt::DashLine));
    p.drawRoundedRect(QRectF(8, 8, 56, 56), 12, 12);
  });
}

// An outer circle, a narrower ellipse as a meridian, and two lines crossing at the centre, 36.
QIcon website() {
  return painted([](QPainter& p) {
    p.setPen(QPen(Ink::color(Ink::Colour::text2), 3));
    const QRectF globe(10, 10, 52, 52);
    p.drawEllipse(globe);
    p.drawEllipse(QRectF(24, 10, 24, 52));
    p.drawLine(QPointF(10, 36), QPointF(62, 36));
    p.drawLine(QPointF(36, 10), QPointF(36, 62));
  });
}

// A window outline with two lines of unequal length standing for its text.
QIcon window_title() {
  return painted([](QPainter& p) {
    p.setPen(QPen(Ink::color(Ink::Colour::text2), 3));
    p.drawRoundedRect(QRectF(8, 14, 56, 44), 6, 6);
    p.drawLine(QPointF(18, 30), QPointF(54, 30));
    p.drawLine(QPointF(18, 42), QPointF(44, 42));
  });
}

}  // namespace vesk_app::symbols
