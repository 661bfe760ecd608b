#pragma once
// The painted controls every window draws with: a view painted by a closure, a flat button with
// three tones and a hover state, and a label in one palette colour. Each repaints with the other
// colour of each pair when the palette changes between light and dark.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "vesk_app/ink.h"

namespace vesk_app {

// Paints with `paint(painter, rect, dark)` each time it is drawn.
class InkView : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRect&, bool dark)>;
  explicit InkView(Paint paint, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  Paint paint_;
};

class InkButton : public QPushButton {
 public:
  enum class Tone : unsigned char { quiet, primary, destructive };
  // The windows' factory: the title padded with two spaces on each side, 11-point type
  // (semibold for primary, medium otherwise), corner radius 5, pointing-hand cursor when enabled.
  static InkButton* make(const QString& title, Tone tone, QWidget* parent = nullptr);
  // A button without a tone, painted only by `paint` (which a toned button ignores).
  explicit InkButton(QWidget* parent = nullptr);

  void set_paint(InkView::Paint paint);
  std::optional<Tone> tone() const { return tone_; }
  bool hovering() const { return hovering_; }
  // The colours the next paint uses (toned buttons only).
  QColor background() const;
  QColor border() const;
  QColor foreground() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool dark() const;
  void update_cursor();

  InkView::Paint paint_;
  std::optional<Tone> tone_;
  bool hovering_ = false;
};

// A plain-text label in one palette colour: outside text is never read as markup.
class InkLabel : public QLabel {
 public:
  InkLabel(const QString& text, Ink::Colour colour, QWidget* parent = nullptr);
  Ink::Colour colour() const { return colour_; }
  void set_colour(Ink::Colour colour) {
    colour_ = colour;
    apply();
  }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply();
  Ink::Colour colour_;
};

}  // namespace vesk_app
