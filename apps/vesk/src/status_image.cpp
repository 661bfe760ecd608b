// Drawing the status glyph and badge as outlined text.
#include "vesk_app/status_image.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vesk_app {
namespace {

// Text whose baseline stands `from_bottom` points above the picture's lower edge, filled, and
// stroked with a pen `stroke_percent` of the font size wide when given.
void draw_text(QPainter& p, const QString& text, const QFont& font, double x, double from_bottom, double height,
               const QColor& fill, const QColor* stroke, double stroke_percent) {
  const QFontMetricsF metrics(font);
  QPainterPath path;
  path.addText(QPointF(x, height - from_bottom - metrics.descent()), font, text);
  if (stroke != nullptr) p.strokePath(path, QPen(*stroke, font.pointSizeF() * stroke_percent / 100.0));
  p.fillPath(path, fill);
}

}  // namespace

QPixmap status_image(const GlyphLook& look, std::int64_t pending_proposals, bool dark) {
  const std::string badge = badge_text(pending_proposals);
  const int width = pending_proposals > 0 ? 30 : 18;
  const int height = 18;
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor text2 = Ink::color(Ink::Colour::text2, dark);

  QFont glyph_font;
  glyph_font.setPointSizeF(14);
  glyph_font.setWeight(QFont::Bold);
  draw_text(p, QString::fromStdString(look.glyph), glyph_font, 2.0, 1.0, height, Ink::color(look.colour, dark),
            look.outlined ? &text2 : nullptr, 6.0);

  if (!badge.empty()) {
    QFont badge_font;
    badge_font.setPointSizeF(10);
    badge_font.setWeight(QFont::DemiBold);
    badge_font.setStyleHint(QFont::Monospace);
    draw_text(p, QString::fromStdString(badge), badge_font, 17.0, 3.0, height, Ink::color(Ink::Colour::dot, dark),
              &text2, 4.0);
  }
  return pixmap;
}

}  // namespace vesk_app
