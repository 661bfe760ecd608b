#pragma once
// One QApplication per test process, on the platform the first suite asks for, and waiting for a
// condition while the GUI thread's events run.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vesk_testing/wait.h"

// Test failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vesk_app_test {

// "offscreen" for the client and builders; "xcb" (with DISPLAY set) for the X11 suites. A
// process that already runs on another platform gets none.
inline QApplication*& the_app() {
  static QApplication* app = nullptr;
  return app;
}

inline QApplication* qt_app(const std::string& platform) {
  QApplication*& app = the_app();
  static std::string made_for;
  if (app == nullptr) {
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    static int argc = 1;
    static char name[] = "vesk-app-lib-tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);  // lives for the process, or until end_qt_app()
    made_for = platform;
  }
  return made_for == platform ? app : nullptr;
}

// Ends the application before its display goes; no other can be made in this process.
inline void end_qt_app() {
  delete the_app();
  the_app() = nullptr;
}

// A dark palette like a dark desktop theme's, for the drawings that follow it.
inline QPalette dark_palette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x14, 0x17, 0x1C));
  p.setColor(QPalette::WindowText, QColor(0xE7, 0xE9, 0xED));
  p.setColor(QPalette::Base, QColor(0x1A, 0x1E, 0x24));
  p.setColor(QPalette::Text, QColor(0xE7, 0xE9, 0xED));
  p.setColor(QPalette::PlaceholderText, QColor(0x78, 0x80, 0x8D));
  p.setColor(QPalette::Button, QColor(0x1A, 0x1E, 0x24));
  p.setColor(QPalette::ButtonText, QColor(0xE7, 0xE9, 0xED));
  p.setColor(QPalette::Highlight, QColor(0x2F, 0x5D, 0x8C));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x78, 0x80, 0x8D));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x78, 0x80, 0x8D));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x78, 0x80, 0x8D));
  p.setColor(QPalette::Disabled, QPalette::Light, QColor(0x14, 0x17, 0x1C));  // no embossed shadow
  return p;
}

// The palettes of a light and a dark desktop theme, with every role a window's controls draw with.
inline QPalette window_palette(bool dark) {
  if (!dark) return QPalette(QColor(0xEF, 0xEF, 0xEF), QColor(0xFA, 0xFA, 0xFB));
  QPalette p;
  const QColor text(0xE7, 0xE9, 0xED), muted(0x78, 0x80, 0x8D), base(0x1A, 0x1E, 0x24);
  p.setColor(QPalette::Window, QColor(0x14, 0x17, 0x1C));
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x14, 0x17, 0x1C));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x26, 0x2B, 0x33));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x2F, 0x5D, 0x8C));
  p.setColor(QPalette::HighlightedText, text);
  p.setColor(QPalette::Light, QColor(0x30, 0x36, 0x40));
  p.setColor(QPalette::Midlight, QColor(0x26, 0x2B, 0x33));
  p.setColor(QPalette::Mid, QColor(0x1E, 0x23, 0x2A));
  p.setColor(QPalette::Dark, QColor(0x0C, 0x0E, 0x11));
  p.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  p.setColor(QPalette::Disabled, QPalette::Light, QColor(0x14, 0x17, 0x1C));
  return p;
}

inline std::string describe_view(const QWidget* w) {
  std::string what = w->metaObject()->className();
  if (auto* l = qobject_cast<const QLabel*>(w)) what += " \"" + l->text().left(40).toStdString() + "\"";
  else if (auto* b = qobject_cast<const QAbstractButton*>(w)) what += " \"" + b->text().trimmed().toStdString() + "\"";
  const QRect g = w->geometry();
  return what + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
         std::to_string(g.height());
}

// What a user would see squeezed in a window, one line each (shown views of `root`'s window only):
// a view reaching outside the window; a text label given less height than its lines need at its
// width (or, on one line, less width than its text); a button, field or pop-up smaller than its
// size hint; controls lying over each other. Empty when the layout is sound.
inline std::vector<std::string> layout_faults(QWidget* root) {
  std::vector<std::string> faults;
  std::vector<QWidget*> controls;
  const QRect inside = root->rect();
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || w->window() != root->window()) continue;
    const QRect at(w->mapTo(root, QPoint(0, 0)), w->size());
    if (!inside.contains(at))
      faults.push_back(describe_view(w) + " reaches outside the window (" + std::to_string(at.bottom()) + " > " +
                       std::to_string(inside.bottom()) + ")");
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty()) continue;
      const int needs = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
      if (l->height() < needs)
        faults.push_back(describe_view(l) + " is " + std::to_string(l->height()) + " high, its text needs " +
                         std::to_string(needs));
      if (!l->wordWrap() && l->width() < l->sizeHint().width())
        faults.push_back(describe_view(l) + " is " + std::to_string(l->width()) + " wide, its text needs " +
                         std::to_string(l->sizeHint().width()));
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

inline bool pump_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return vesk_testing::wait_until([&] {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }, limit);
}

}  // namespace vesk_app_test
