#pragma once
// The chooser of an application to exclude: the installed applications with their names and
// icons, a filter field, and a single selection.

#include <QDialog>
#include <optional>
#include <vector>

#include "vesk_app/desktop_entries.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace vesk_app {

class ApplicationPicker : public QDialog {
 public:
  explicit ApplicationPicker(std::vector<InstalledApplication> applications, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  QLineEdit* filter() const { return filter_; }
  QPushButton* exclude_button() const { return exclude_; }
  // The chosen application once accepted.
  std::optional<InstalledApplication> chosen() const;

  // Shows the installed applications that are listed; none when cancelled or nothing was chosen.
  static std::optional<InstalledApplication> choose(QWidget* parent = nullptr);

 private:
  void apply_filter(const QString& text);

  std::vector<InstalledApplication> applications_;
  QLineEdit* filter_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* exclude_ = nullptr;
};

}  // namespace vesk_app
