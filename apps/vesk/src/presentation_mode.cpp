// Presentation Mode: the stored switch and the rule that hides windows that come forward.
#include "vesk_app/presentation_mode.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>
#include <cassert>

#include "vesk_app/user_defaults.h"

namespace vesk_app {

PresentationMode& PresentationMode::shared() {
  static PresentationMode* instance = new PresentationMode();  // lives for the process
  return *instance;
}

PresentationMode::PresentationMode() {
  assert(qApp != nullptr);  // the window rule follows the application's focus
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) { window_came_forward(window); });
}

bool PresentationMode::is_enabled() const { return UserDefaults::boolean(kKey).value_or(false); }

void PresentationMode::set_enabled(bool on) {
  if (is_enabled() == on) return;
  UserDefaults::set(kKey, on);
  if (on) {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
  }
  emit changed();
}

// A window that becomes active while the switch is on is hidden at once, unless it is the running
// modal dialog or a sheet.
void PresentationMode::window_came_forward(QWindow* window) {
  if (window == nullptr || !is_enabled()) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowHandle() != window) continue;
    if (w == QApplication::activeModalWidget()) return;
    if (w->windowFlags().testFlag(Qt::Sheet) || w->windowModality() == Qt::WindowModal) return;
    w->hide();
    return;
  }
}

}  // namespace vesk_app
