// The scrolling column.
#include "vesk_app/ask/stack_column.h"

#include <QScrollBar>
#include <algorithm>

#include "vesk_app/ask/ask_style.h"

namespace vesk_app::ask {

void empty_layout(QLayout* layout) {
  // Drains the layout from the front. Each widget is hidden at once but deleted through the event
  // loop, and nested layouts are emptied recursively. Each item wrapper is deleted here.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      empty_layout(inner);
    }
    delete item;
  }
}

StackColumn::StackColumn(int spacing)
    : scroll_(new QScrollArea()), column_(new QWidget()), layout_(new QVBoxLayout(column_)), spacing_(spacing) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing);
  layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A resizable widget makes the column follow the viewport's width, and the horizontal bar is
  // never shown.
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(column_);
  // The panel's ground shows through: setWidget turns the column's own fill on.
  scroll_->viewport()->setAutoFillBackground(false);
  column_->setAutoFillBackground(false);
}

StackColumn::~StackColumn() {
  // The scroll area is deleted here only while it has no parent. Once it is placed in another
  // widget, that parent deletes it.
  if (scroll_ && scroll_->parent() == nullptr) delete scroll_.data();
}

QWidget* StackColumn::at(int index) const {
  if (index < 0 || index >= layout_->count()) return nullptr;
  // Indexes out of range give nullptr. So do items that hold a layout or spacing instead of a
  // widget.
  return layout_->itemAt(index)->widget();
}

int StackColumn::index_of(const QWidget* view) const {
  for (int i = 0; i < layout_->count(); ++i)
    if (layout_->itemAt(i)->widget() == view) return i;
  return -1;
}

void StackColumn::add(QWidget* view) { layout_->addWidget(view, 0, Qt::AlignLeft); }

void StackColumn::insert(int index, QWidget* view) {
  // The index is clamped, so a negative index inserts at the top and one past the end appends.
  layout_->insertWidget(std::clamp(index, 0, layout_->count()), view, 0, Qt::AlignLeft);
}

// Two gaps of the column's spacing stand around a spacer, so the spacer makes up the rest.
void StackColumn::custom_spacing_after_last(int gap) { add(spacer(std::max(0, gap - 2 * spacing_))); }

void StackColumn::remove(QWidget* view) {
  const int i = index_of(view);
  if (i < 0) return;
  // Only the layout item is deleted here. The view itself is hidden and deleted later through the
  // event loop. A view not in the column is ignored.
  delete layout_->takeAt(i);
  view->hide();
  view->deleteLater();
}

std::vector<QWidget*> StackColumn::views() const {
  std::vector<QWidget*> out;
  for (int i = 0; i < layout_->count(); ++i)
    if (QWidget* w = layout_->itemAt(i)->widget()) out.push_back(w);
  return out;
}

void StackColumn::layout_and_scroll_to_top() {
  // Settles the layout and resizes the column at once, so the scroll range matches the new rows
  // before the bar is reset to the top.
  layout_->activate();
  column_->adjustSize();
  scroll_->verticalScrollBar()->setValue(0);
}

}  // namespace vesk_app::ask
