#pragma once
// Answering the application's modal dialogs in tests the way a user does: each dialog that comes
// up is recorded, and the test's handler clicks a control of it with the mouse.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "qt_support.h"
#include "vesk_app/alert.h"

namespace vesk_app_test {

// A left click where a user aims: the middle of a button, the box of a check box. Widgets that
// a layout has just taken in are shown a moment later, so it first waits for that.
inline void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QPointer<QWidget> guard(widget);
  ASSERT_TRUE(pump_until([&] { return !guard || guard->isVisible(); })) << widget->metaObject()->className();
  ASSERT_TRUE(guard);
  const QPoint at = qobject_cast<QCheckBox*>(widget) != nullptr ? QPoint(8, widget->height() / 2) : widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// What an alert said, in one line: "message / informative / [first, second]".
inline std::string describe(const vesk_app::Alert& alert) {
  return (alert.message() + " / " + alert.informative() + " / [" + alert.button_titles().join(", ") + "]").toStdString();
}

class ModalAnswerer {
 public:
  // `handler` gets each new modal dialog once; it answers it (by clicking) or leaves it open.
  using Handler = std::function<void(QWidget* dialog)>;
  explicit ModalAnswerer(Handler handler) : handler_(std::move(handler)) {
    // Polls for the next dialog: the modal loop of the dialog keeps this timer running.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || modal == last_) return;
      last_ = modal;
      if (auto* alert = dynamic_cast<vesk_app::Alert*>(modal)) alerts.push_back(describe(*alert));
      handler_(modal);
    });
    timer_.start();
  }
  // Answers every alert with the button of this title (or records it and leaves it open).
  static Handler choose(const QString& title) {
    return [title](QWidget* dialog) {
      if (auto* alert = dynamic_cast<vesk_app::Alert*>(dialog)) click(alert->button(title));
    };
  }

  std::vector<std::string> alerts;  // every alert seen, in order

 private:
  Handler handler_;
  QTimer timer_;
  QPointer<QWidget> last_;
};

}  // namespace vesk_app_test
