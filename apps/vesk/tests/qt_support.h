#pragma once
// One QApplication per test process, on the platform the first suite asks for, and waiting for a
// condition while the GUI thread's events run.

#include <QApplication>
#include <QLabel>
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

// What a user would see squeezed in a window: a visible view reaching outside it, or a text label
// given less height than its lines need (or, on one line, less width than its text). Empty when
// everything fits.
inline std::vector<std::string> layout_faults(QWidget* window) {
  std::vector<std::string> faults;
  const QRect inside = window->rect();
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->isVisible()) continue;
    const QRect at(child->mapTo(window, QPoint(0, 0)), child->size());
    auto* label = qobject_cast<QLabel*>(child);
    const std::string name = label != nullptr ? "\"" + label->text().toStdString() + "\"" : child->metaObject()->className();
    if (!inside.contains(at))
      faults.push_back(name + " reaches outside the window (" + std::to_string(at.bottom()) + " > " +
                       std::to_string(inside.bottom()) + ")");
    if (label == nullptr || label->text().isEmpty()) continue;
    const int needs = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    if (label->height() < needs)
      faults.push_back(name + " is " + std::to_string(label->height()) + " high and needs " + std::to_string(needs));
    if (!label->wordWrap() && label->width() < label->sizeHint().width())
      faults.push_back(name + " is " + std::to_string(label->width()) + " wide and needs " +
                       std::to_string(label->sizeHint().width()));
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
