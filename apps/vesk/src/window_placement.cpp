// Placing the application's windows.
#include "vesk_app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vesk_app {

void centre_on_screen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (window == nullptr || screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // A position the program gives is one the window manager keeps.
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace vesk_app
