// The neighbourhood drawing and its clicks.
#include "vesk_app/ask/neighbourhood_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>
#include <optional>

#include "vesk_app/ink.h"
#include "vesk_app/ink_widgets.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {

// Places the centre chip and at most five neighbour chips once, on an ellipse around it.
// paintEvent later draws the lines and their phrases from points_, whose indexes match shown_ and
// the chip tags.
NeighbourhoodView::NeighbourhoodView(const QString& centre, const std::vector<Neighbour>& neighbours, int width,
                                     std::function<void(const Neighbour&)> on_open,
                                     std::function<void(const Neighbour&, NeighbourhoodView*)> on_reject)
    : centre_(centre), on_open_(std::move(on_open)), on_reject_(std::move(on_reject)) {
  // Neighbours after the fifth are dropped.
  shown_.assign(neighbours.begin(), neighbours.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, neighbours.size())));
  // Three or more neighbours need the taller height, so the chips above and below the centre fit.
  const int h = shown_.size() > 2 ? 230 : 150;
  setFixedSize(width, h);
  const QPointF c(width / 2.0, h / 2.0);
  // The horizontal radius is capped at 220 and keeps outer chips 8 px inside the sides. The
  // vertical radius keeps a 14 px margin.
  const double rx = std::min(220.0, width / 2.0 - nodeW / 2.0 - 8);
  const double ry = h / 2.0 - nodeH / 2.0 - 14;
  chip(centre, true, -1)->setGeometry(QRectF(c.x() - nodeW / 2.0, c.y() - nodeH / 2.0, nodeW, nodeH).toRect());
  const auto n = static_cast<double>(shown_.size());
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    // Subtracting pi/2 starts the first neighbour at the top and steps clockwise on screen.
    // Example: with 4 neighbours, theta is -90°, 0°, 90° and 180°, giving top, right, bottom and
    // left.
    const double theta = 2 * std::numbers::pi * static_cast<double>(i) / n - std::numbers::pi / 2;
    // Upward y would be c.y - ry * sin(theta); the widget's y runs downwards.
    const QPointF p(c.x() + rx * std::cos(theta), c.y() + ry * std::sin(theta));
    points_.push_back(p);
    chip(shown_[i].label, false, static_cast<int>(i))
        ->setGeometry(QRectF(p.x() - nodeW / 2.0, p.y() - nodeH / 2.0, nodeW, nodeH).toRect());
  }
}

// The centre chip is bolder, amber and disabled, so it cannot be clicked. Every other chip carries
// its shown_ index as tag and opens that neighbour through on_open_.
QWidget* NeighbourhoodView::chip(const QString& text, bool centre, int tag) {
  auto* b = new InkButton(this);
  b->setFocusPolicy(Qt::NoFocus);
  QFont f = text_styles::font(11, centre ? QFont::DemiBold : QFont::Normal);
  b->setFont(f);
  b->setToolTip(text);
  // The middle of the text is elided to fit the chip less 10 px of padding. The tooltip keeps the
  // full text.
  const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideMiddle, nodeW - 10);
  b->set_paint([centre, shown, f](QPainter& p, const QRect& r, bool dark) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillPath(shape, Ink::color(centre ? Ink::Colour::amber_bg : Ink::Colour::surface, dark));
    p.strokePath(shape, QPen(Ink::color(centre ? Ink::Colour::amber_line : Ink::Colour::line, dark), 1));
    p.setPen(Ink::color(centre ? Ink::Colour::amber : Ink::Colour::text, dark));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, shown);
  });
  if (centre) {
    b->setEnabled(false);
  } else {
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QPushButton::clicked, this, [this, tag] {
      // The range check drops the centre's tag of -1 and any index outside shown_.
      if (tag < 0 || static_cast<std::size_t>(tag) >= shown_.size()) return;
      if (on_open_) on_open_(shown_[static_cast<std::size_t>(tag)]);
    });
  }
  return b;
}

QPointF NeighbourhoodView::centre_point() const { return QPointF(width() / 2.0, height() / 2.0); }

// Hit-tests the line midpoints, where the phrases are drawn, not the lines themselves. The result
// is the neighbour whose midpoint is nearest and closer than kHitRadius, otherwise nullopt.
std::optional<std::size_t> NeighbourhoodView::line_at(const QPointF& at) const {
  const QPointF c = centre_point();
  std::optional<std::size_t> best;
  double best_distance = kHitRadius;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const QPointF m((points_[i].x() + c.x()) / 2, (points_[i].y() + c.y()) / 2);
    const double d = std::hypot(at.x() - m.x(), at.y() - m.y());
    if (d < best_distance) {  // strictly nearer: on a tie the earlier neighbour stays
      best_distance = d;
      best = i;
    }
  }
  return best;
}

QString NeighbourhoodView::line_label(const Neighbour& n) {
  // Incoming links get a leading left arrow. Outgoing phrases are shown as they are.
  return n.outgoing ? n.phrase : QStringLiteral("\u2190 ") + n.phrase;
}

void NeighbourhoodView::mousePressEvent(QMouseEvent* event) {
  // The press is accepted even when it misses every line, so it is not passed on to the parent.
  event->accept();
  const auto hit = line_at(event->position());
  // A press near a line's phrase hands that neighbour and this view to on_reject_.
  if (hit && on_reject_) on_reject_(shown_[*hit], this);
}

void NeighbourhoodView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Ink::is_dark(QGuiApplication::palette());
  const QPointF c = centre_point();
  const QFont f = text_styles::font(8.5, QFont::Normal, true);
  p.setFont(f);
  const QFontMetricsF metrics(f);
  for (std::size_t i = 0; i < points_.size(); ++i) {
    p.setPen(QPen(Ink::color(Ink::Colour::muted, dark), line_width(shown_[i])));
    p.drawLine(c, points_[i]);
    const QString label = line_label(shown_[i]);
    const QSizeF s = metrics.size(Qt::TextSingleLine, label);
    const QPointF o((c.x() + points_[i].x()) / 2 - s.width() / 2, (c.y() + points_[i].y()) / 2 - s.height() / 2);
    // A ground-coloured box, 3 px wider on each side and 1 px taller, hides the line under the
    // phrase so the text stays readable.
    p.fillRect(QRectF(o.x() - 3, o.y() - 1, s.width() + 6, s.height() + 2), Ink::color(Ink::Colour::ground, dark));
    p.setPen(Ink::color(Ink::Colour::muted, dark));
    p.drawText(QRectF(o, s), Qt::AlignLeft | Qt::AlignTop, label);
  }
}

void NeighbourhoodView::changeEvent(QEvent* event) {
  // Colours are chosen for light or dark at paint time, so a palette change only needs a repaint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace vesk_app::ask
