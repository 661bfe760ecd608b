// The painted controls.
#include "vesk_app/ink_widgets.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace vesk_app {
namespace {

// The dark-or-light choice is read from the application palette on every call rather than kept, so
// each paint and each colour lookup follows the current theme.
bool app_is_dark() { return Ink::is_dark(QGuiApplication::palette()); }

// True for the three event kinds after which a colour taken from Ink may differ; callers answer by
// repainting or by reapplying their colour.
bool palette_event(const QEvent* event) {
  return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::StyleChange;
}

}  // namespace

// The paint callable receives the painter, the widget's whole rectangle and the dark flag; InkView
// draws nothing of its own, so the callable must fill every pixel it wants shown.
InkView::InkView(Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

void InkView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint_(p, rect(), app_is_dark());
}

void InkView::changeEvent(QEvent* event) {
  // The repaint is only scheduled here and the event still goes on to the base class, so Qt's own
  // handling of the change is kept.
  if (palette_event(event)) update();
  QWidget::changeEvent(event);
}

// The title gets two spaces on each side to widen the button's natural size. Primary buttons use
// DemiBold and every other tone uses Medium, all at 11 points. update_cursor runs only after tone_
// is set, so a toned button starts with the pointing-hand cursor.
InkButton* InkButton::make(const QString& title, Tone tone, QWidget* parent) {
  auto* b = new InkButton(parent);
  b->tone_ = tone;
  b->setText(QStringLiteral("  ") + title + QStringLiteral("  "));
  b->setFlat(true);
  QFont font = b->font();
  font.setPointSizeF(11);
  font.setWeight(tone == Tone::primary ? QFont::DemiBold : QFont::Medium);
  b->setFont(font);
  b->update_cursor();
  return b;
}

// Hover tracking is switched on so the widget receives the enter and leave events that drive
// hovering_.
InkButton::InkButton(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }

// The callable is used only by buttons with no tone; paintEvent ignores it once a tone is set.
void InkButton::set_paint(InkView::Paint paint) {
  paint_ = std::move(paint);
  update();
}

bool InkButton::dark() const { return app_is_dark(); }

// An unset tone reads as quiet. Hovering changes the fill for quiet and primary buttons but not
// for destructive ones. The trailing empty colour is reached only for a Tone value outside the
// three cases.
QColor InkButton::background() const {
  using C = Ink::Colour;
  switch (tone_.value_or(Tone::quiet)) {
    case Tone::quiet: return Ink::color(hovering_ ? C::sunken : C::surface, dark());
    case Tone::primary: return Ink::color(hovering_ ? C::text2 : C::text, dark());
    case Tone::destructive: return Ink::color(C::flag_bg, dark());
  }
  return {};
}

QColor InkButton::border() const {
  switch (tone_.value_or(Tone::quiet)) {
    case Tone::quiet: return Ink::color(Ink::Colour::line, dark());
    // A primary border takes the fill colour, so its outline blends into the fill, hovered or not.
    case Tone::primary: return background();
    case Tone::destructive: {
      QColor c = Ink::color(Ink::Colour::flag, dark());
      c.setAlphaF(hovering_ ? 0.85f : 0.55f);  // fainter at rest than under the pointer
      return c;
    }
  }
  return {};
}

QColor InkButton::foreground() const {
  switch (tone_.value_or(Tone::quiet)) {
    case Tone::quiet: return Ink::color(Ink::Colour::text2, dark());
    case Tone::primary: return Ink::color(Ink::Colour::ground, dark());
    case Tone::destructive: return Ink::color(Ink::Colour::flag, dark());
  }
  return {};
}

void InkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Without a tone the callable draws everything; if it is empty as well, the button paints
  // nothing.
  if (!tone_) {
    if (paint_) paint_(p, rect(), dark());
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the one-pixel stroke inside the widget so it is not clipped at the
  // edges; the corners have a radius of 5.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.0, 5.0);
  p.fillPath(shape, background());
  p.strokePath(shape, QPen(border(), 1.0));
  p.setPen(foreground());
  p.setFont(font());
  // The text is centred over the whole rectangle, padding spaces included.
  p.drawText(rect(), Qt::AlignCenter, text());
}

void InkButton::changeEvent(QEvent* event) {
  if (palette_event(event)) update();
  // Enabling or disabling a toned button switches its cursor between the pointing hand and the
  // inherited one.
  if (event->type() == QEvent::EnabledChange) update_cursor();
  QPushButton::changeEvent(event);
}

void InkButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QPushButton::enterEvent(event);
}

void InkButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QPushButton::leaveEvent(event);
}

// A new size means a new tracking area: the hover state starts again from outside.
void InkButton::resizeEvent(QResizeEvent* event) {
  hovering_ = false;
  update();
  QPushButton::resizeEvent(event);
}

// Untoned buttons keep whatever cursor they already have.
void InkButton::update_cursor() {
  if (!tone_) return;
  if (isEnabled()) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

InkLabel::InkLabel(const QString& text, Ink::Colour colour, QWidget* parent) : QLabel(parent), colour_(colour) {
  // Plain text format stops markup in the given text from being rendered as rich text.
  setTextFormat(Qt::PlainText);
  setText(text);
  apply();
}

void InkLabel::set_colour(Ink::Colour colour) {
  colour_ = colour;
  apply();
}

void InkLabel::changeEvent(QEvent* event) {
  // The base class sees the event first, and only then is the colour reapplied.
  QLabel::changeEvent(event);
  if (palette_event(event)) apply();
}

// Only the text colour is this label's own; the rest follows the application. Setting it again
// with the same value raises no further change, so this settles at once.
void InkLabel::apply() {
  const QColor want = Ink::color(colour_, app_is_dark());
  if (palette().color(QPalette::WindowText) == want) return;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, want);
  setPalette(p);
}

}  // namespace vesk_app
