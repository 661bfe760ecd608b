// The modal alert.
#include "vesk_app/alert.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <cassert>

#include "vesk_app/ink.h"

namespace vesk_app {

// Lays out a fixed-size dialog: an optional warning mark at the top left beside a column of the
// bold message, the informative text (hidden when empty), an optional accessory and the button
// row; at least one button is required.
Alert::Alert(AlertParts parts, QWidget* parent) : QDialog(parent) {
  assert(!parts.buttons.isEmpty());
  setWindowTitle(QStringLiteral("Vesk"));
  setModal(true);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(20, 18, 20, 16);
  // Sized to its content, wrapped texts at their full height.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  outer->setSpacing(16);
  if (parts.critical) {
    auto* mark = new QLabel();
    mark->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    outer->addWidget(mark, 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout();
  column->setSpacing(10);
  outer->addLayout(column);

  message_ = new QLabel(parts.message);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  QFont bold = message_->font();
  bold.setPointSizeF(13);
  bold.setWeight(QFont::DemiBold);
  message_->setFont(bold);
  // Both texts wrap at 380, the same width their minimum heights are measured at below.
  message_->setFixedWidth(380);
  column->addWidget(message_);

  informative_ = new QLabel(parts.informative);
  informative_->setTextFormat(Qt::PlainText);
  informative_->setWordWrap(true);
  informative_->setFixedWidth(380);
  informative_->setVisible(!parts.informative.isEmpty());
  column->addWidget(informative_);

  if (parts.accessory != nullptr) {
    column->addWidget(parts.accessory);
    parts.accessory->setFocus();  // what the user types or ticks first
  }
  // Wrapped texts keep their whole height whatever width the accessory asks for.
  for (QLabel* label : {message_, informative_}) label->setMinimumHeight(label->heightForWidth(380));

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addStretch(1);
  // buttons_ keeps the order of parts.buttons, so an index here is the one chosen() reports,
  // whatever the on-screen order.
  for (int i = 0; i < parts.buttons.size(); ++i) buttons_.push_back(new QPushButton(parts.buttons[i]));
  // The first button is the default and stands rightmost.
  for (int i = static_cast<int>(buttons_.size()) - 1; i >= 0; --i) {
    QPushButton* b = buttons_[static_cast<std::size_t>(i)];
    // No button takes the default from focus; only the one chosen below answers Return.
    b->setAutoDefault(false);
    // A destructive value that matches no index colours no button.
    if (i == parts.destructive) {
      QPalette p = b->palette();
      p.setColor(QPalette::ButtonText, Ink::color(Ink::Colour::flag));
      b->setPalette(p);
    }
    // A click records the button's index in parts.buttons order and accepts, which ends exec().
    connect(b, &QPushButton::clicked, this, [this, i] {
      chosen_ = i;
      accept();
    });
    row->addWidget(b);
  }
  // A stray Return must never delete: a destructive first button hands the default to the last.
  const int last = static_cast<int>(buttons_.size()) - 1;
  // For buttons Delete, Cancel with destructive 0, last is 1 and Cancel becomes the default; a
  // lone button stays the default even when it is destructive.
  const int default_index = parts.destructive == 0 && last > 0 ? last : 0;
  assert(default_index != parts.destructive || last == 0);
  buttons_[static_cast<std::size_t>(default_index)]->setDefault(true);
  column->addSpacing(6);
  column->addLayout(row);
}

QString Alert::message() const { return message_->text(); }
QString Alert::informative() const { return informative_->text(); }

// The first button with exactly that title, or null when none has it.
QPushButton* Alert::button(const QString& title) const {
  for (QPushButton* b : buttons_)
    if (b->text() == title) return b;
  return nullptr;
}

QStringList Alert::button_titles() const {
  QStringList titles;
  for (QPushButton* b : buttons_) titles << b->text();
  return titles;
}

// on_close is taken out before parts moves into the alert; it runs once exec() returns, however
// the alert was closed, and the chosen index is returned after it.
int run_alert(AlertParts parts, QWidget* parent) {
  const std::function<void()> on_close = std::move(parts.on_close);
  Alert alert(std::move(parts), parent);
  alert.exec();
  if (on_close) on_close();
  return alert.chosen();
}

}  // namespace vesk_app
