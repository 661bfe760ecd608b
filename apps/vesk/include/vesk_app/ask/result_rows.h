#pragma once
// The ask panel's clickable row, in its plain, cited and ordinary paintings, and the phrase that
// counts a node's sources.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "vesk_app/reply.h"

namespace vesk_app::ask {

class Row : public QWidget {
 public:
  // The views stacked in order, inset 7 at the sides and 6 at top and bottom; `width` fixed.
  Row(int width, const std::vector<QWidget*>& views, bool plain);

  // What a click does; a row without it is inert (no hover, no hand cursor).
  void set_on_open(std::function<void()> on_open);
  bool openable() const { return static_cast<bool>(on_open_); }
  void set_cited(bool cited);
  bool is_cited() const { return cited_; }
  bool hovering() const { return hovering_; }
  bool plain() const { return plain_; }
  // The colours of the next paint: background, border and border width.
  QColor background() const;
  QColor border() const;
  int border_width() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  std::function<void()> on_open_;
  bool plain_;
  bool cited_ = false;
  bool hovering_ = false;
};

// "3 sources", "1 source", "at least 64 sources" when the count was capped.
QString source_phrase(const Reply& node);

}  // namespace vesk_app::ask
