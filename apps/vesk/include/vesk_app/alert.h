#pragma once
// The application's modal alert: a message, an informative text, an optional accessory control
// and buttons, the first of them shown rightmost and the default (Return) unless it deletes.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace vesk_app {

struct AlertParts {
  QString message{};
  QString informative{};
  QStringList buttons{};          // at least one; the first is the default unless it is destructive
  QWidget* accessory = nullptr;  // placed under the informative text; the alert owns it
  std::function<void()> on_close{};  // runs once the alert has closed, while the accessory still exists
  bool critical = false;         // a caution mark beside the texts
  // Index of the button drawn as destructive. It is never the default: Return then takes the
  // last button, the safe choice.
  int destructive = -1;
};

class Alert : public QDialog {
 public:
  explicit Alert(AlertParts parts, QWidget* parent = nullptr);
  QString message() const;
  QString informative() const;
  // The button with this exact title, or null.
  QPushButton* button(const QString& title) const;
  QStringList button_titles() const;
  int chosen() const { return chosen_; }

 private:
  QLabel* message_ = nullptr;
  QLabel* informative_ = nullptr;
  std::vector<QPushButton*> buttons_;  // in the order given; owned by the dialog
  int chosen_ = -1;
};

// Runs the alert modally: the index of the chosen button, -1 when it was closed otherwise.
int run_alert(AlertParts parts, QWidget* parent = nullptr);

}  // namespace vesk_app
