// The application chooser.
#include "vesk_app/application_picker.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "vesk_app/ink_widgets.h"

namespace vesk_app {

// Takes ownership of the application list. Each row stores its index into applications_ under
// Qt::UserRole, so filtering and choosing map a row back to its entry without holding a copy in
// the item.
ApplicationPicker::ApplicationPicker(std::vector<InstalledApplication> applications, QWidget* parent)
    : QDialog(parent), applications_(std::move(applications)) {
  setWindowTitle(QStringLiteral("Choose an application Vesk must not capture"));
  setModal(true);
  resize(440, 480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 14);
  column->setSpacing(10);
  auto* heading = new InkLabel(QStringLiteral("Choose an application Vesk must not capture"), Ink::Colour::text);
  QFont f = heading->font();
  f.setPointSizeF(13);
  f.setWeight(QFont::DemiBold);
  heading->setFont(f);
  column->addWidget(heading);

  filter_ = new QLineEdit();
  filter_->setPlaceholderText(QStringLiteral("Filter"));
  filter_->setClearButtonEnabled(true);
  filter_->setMinimumHeight(28);
  column->addWidget(filter_);

  list_ = new QListWidget();
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setIconSize(QSize(28, 28));
  list_->setUniformItemSizes(true);
  // Row order matches applications_, and applications_ is only read after this loop, so every
  // stored index stays in range.
  for (std::size_t i = 0; i < applications_.size(); ++i) {
    const InstalledApplication& app = applications_[i];
    auto* item = new QListWidgetItem(application_icon(app), app.row_name(), list_);
    item->setData(Qt::UserRole, static_cast<qulonglong>(i));
    item->setToolTip(app.bundle_id);
    item->setSizeHint(QSize(0, 36));
  }
  column->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  exclude_ = new QPushButton(QStringLiteral("Exclude application"));
  exclude_->setDefault(true);
  // Exclude starts disabled. The selection-changed handler below enables it only while a row is
  // selected.
  exclude_->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(exclude_);
  column->addLayout(buttons);

  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { apply_filter(text); });
  connect(list_, &QListWidget::itemSelectionChanged, this,
          [this] { exclude_->setEnabled(!list_->selectedItems().isEmpty()); });
  // A double-click always lands on an item, so it accepts directly without the selection check the
  // Exclude handler makes.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(exclude_, &QPushButton::clicked, this, [this] {
    // Accepts only when a row is selected, so chosen() has a row to read.
    if (!list_->selectedItems().isEmpty()) accept();
  });
}

// Hides each row whose display name and bundle id both lack the text, ignoring case; empty text
// shows every row. A hidden row that was selected is deselected, which fires itemSelectionChanged
// and disables Exclude, so a filtered-out application cannot be chosen.
void ApplicationPicker::apply_filter(const QString& text) {
  for (int row = 0; row < list_->count(); ++row) {
    QListWidgetItem* item = list_->item(row);
    const auto& app = applications_[item->data(Qt::UserRole).toULongLong()];
    const bool shown = text.isEmpty() || app.row_name().contains(text, Qt::CaseInsensitive) ||
                       app.bundle_id.contains(text, Qt::CaseInsensitive);
    item->setHidden(!shown);
    if (!shown && item->isSelected()) item->setSelected(false);
  }
}

// Returns nothing unless the dialog was accepted with a selected row. An entry whose bundle_id is
// blank after trimming also yields nothing; otherwise a copy of the selected entry is returned.
std::optional<InstalledApplication> ApplicationPicker::chosen() const {
  if (result() != QDialog::Accepted) return std::nullopt;
  const auto selected = list_->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  const InstalledApplication& app = applications_[selected.front()->data(Qt::UserRole).toULongLong()];
  // An entry without an identifier cannot be excluded by identity.
  if (app.bundle_id.trimmed().isEmpty()) return std::nullopt;
  return app;
}

// Only entries with listed set reach the picker. Their elements are moved out of the result of
// installed_applications(), which lives until the loop ends. The picker then runs modally and its
// choice is returned.
std::optional<InstalledApplication> ApplicationPicker::choose(QWidget* parent) {
  std::vector<InstalledApplication> listed;
  for (InstalledApplication& app : installed_applications())
    if (app.listed) listed.push_back(std::move(app));
  ApplicationPicker picker(std::move(listed), parent);
  picker.exec();
  return picker.chosen();
}

}  // namespace vesk_app
