// Drawing the status glyph and badge as outlined text, fitted to the size asked for.
#include "vesk_app/status_image.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace vesk_app {
namespace {

// Fills `text` scaled, keeping its proportions, so that its ink fills `box` in height (or in width
// when it is the wider one), centred on it; stroked first with a pen `stroke` wide when given.
void fit_text(QPainter& p, const QString& text, const QFont& font, const QRectF& box, const QColor& fill,
              const QColor* stroke_colour, double stroke) {
  QPainterPath path;
  path.addText(0, 0, font, text);
  const QRectF ink = path.boundingRect();
  if (ink.isEmpty()) return;
  const double scale = std::min(box.width() / ink.width(), box.height() / ink.height());
  p.save();
  p.translate(box.center());
  p.scale(scale, scale);
  p.translate(-ink.center());
  if (stroke_colour != nullptr) p.strokePath(path, QPen(*stroke_colour, stroke / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, fill);
  p.restore();
}

void paint_status(QPainter& p, const QRect& rect, const GlyphLook& look, std::int64_t pending_proposals, bool dark) {
  // A square of the slot's smaller side, centred: tray slots are square, or nearly.
  const double side = std::min(rect.width(), rect.height());
  if (side <= 0) return;
  const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
  const double unit = side / 22.0;  // one pixel of the usual 22-pixel slot
  const QString badge = QString::fromStdString(badge_text(pending_proposals));
  const QColor text2 = Ink::color(Ink::Colour::text2, dark);
  p.setRenderHint(QPainter::Antialiasing);

  QFont glyph_font;
  glyph_font.setPixelSize(64);  // only its shape matters: it is fitted to the box
  glyph_font.setWeight(QFont::Bold);
  // Without a badge the glyph stands in the middle; with one it moves up and left to make room.
  const double glyph = (badge.isEmpty() ? 14.0 : 11.0) * unit;
  const QRectF glyph_box = badge.isEmpty()
                               ? QRectF(square.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph))
                               : QRectF(square.left() + 1.0 * unit, square.top() + 1.0 * unit, glyph, glyph);
  fit_text(p, QString::fromStdString(look.glyph), glyph_font, glyph_box, Ink::color(look.colour, dark),
           look.outlined ? &text2 : nullptr, 1.6 * unit);

  if (!badge.isEmpty()) {
    QFont badge_font;
    badge_font.setPixelSize(64);
    badge_font.setWeight(QFont::DemiBold);
    // Digits 12 pixels tall in a 22-pixel slot ("9+" nearly its width), in the lower right corner.
    const QSizeF size(std::min(20.0, 10.0 * badge.size()) * unit, 12.0 * unit);
    const QRectF box(square.left() + square.width() - size.width() - 0.5 * unit,
                     square.top() + square.height() - size.height() - 0.5 * unit, size.width(), size.height());
    fit_text(p, badge, badge_font, box, Ink::color(Ink::Colour::dot, dark), &text2, 1.2 * unit);
  }
}

class StatusIconEngine final : public QIconEngine {
 public:
  StatusIconEngine(GlyphLook look, std::int64_t pending_proposals, bool dark)
      : look_(std::move(look)), pending_(pending_proposals), dark_(dark) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    paint_status(*painter, rect, look_, pending_, dark_);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return out;
  }
  // Any size is drawn as asked, so the tray never scales a smaller picture up or a larger one down.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new StatusIconEngine(look_, pending_, dark_); }
  QString key() const override { return QStringLiteral("vesk-status"); }

 private:
  GlyphLook look_;
  std::int64_t pending_;
  bool dark_;
};

}  // namespace

QIcon status_icon(const GlyphLook& look, std::int64_t pending_proposals, bool dark) {
  return QIcon(new StatusIconEngine(look, pending_proposals, dark));
}

QImage status_image(const GlyphLook& look, std::int64_t pending_proposals, bool dark, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  paint_status(p, QRect(QPoint(0, 0), size), look, pending_proposals, dark);
  return out;
}

}  // namespace vesk_app
