#pragma once
// What a layout did to the views a user reads and clicks: labels given less height than their text
// needs at their width, controls smaller than their size hint, and controls lying over each other.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <string>
#include <vector>

namespace vesk_app_test {

inline std::string describe_view(const QWidget* w) {
  std::string what = w->metaObject()->className();
  if (auto* l = qobject_cast<const QLabel*>(w)) what += " \"" + l->text().left(40).toStdString() + "\"";
  else if (auto* b = qobject_cast<const QAbstractButton*>(w)) what += " \"" + b->text().trimmed().toStdString() + "\"";
  const QRect g = w->geometry();
  return what + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
         std::to_string(g.height());
}

// Every fault under `root` (shown views only), one line each; empty when the layout is sound.
inline std::vector<std::string> layout_faults(QWidget* root) {
  std::vector<std::string> faults;
  std::vector<QWidget*> controls;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || w->window() != root->window()) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty()) continue;
      // A wrapping label needs its height at its own width; a one-line label its hinted height.
      const int needs = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
      if (l->height() < needs)
        faults.push_back(describe_view(l) + " is " + std::to_string(l->height()) + " high, its text needs " +
                         std::to_string(needs));
      continue;
    }
    const bool control = qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
                         qobject_cast<QComboBox*>(w) != nullptr;
    if (!control) continue;
    controls.push_back(w);
    // A line edit may be narrower than its hint (it scrolls); buttons and pop-ups show their whole title.
    const QSize hint = qobject_cast<QLineEdit*>(w) != nullptr ? w->minimumSizeHint() : w->sizeHint();
    if (w->width() < hint.width() || w->height() < hint.height())
      faults.push_back(describe_view(w) + " is smaller than its hint " + std::to_string(hint.width()) + "x" +
                       std::to_string(hint.height()));
  }
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QRect a(controls[i]->mapTo(root, QPoint(0, 0)), controls[i]->size());
      const QRect b(controls[j]->mapTo(root, QPoint(0, 0)), controls[j]->size());
      if (a.intersects(b)) faults.push_back(describe_view(controls[i]) + " overlaps " + describe_view(controls[j]));
    }
  return faults;
}

}  // namespace vesk_app_test
