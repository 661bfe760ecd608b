#pragma once
// A scrolling column of views stacked from the top, leading-aligned, addressed by position, as
// the ask panel's content column and inspector pane use it.

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace vesk_app::ask {

class StackColumn {
 public:
  // Builds the scroll area (no frame, no background, vertical scroller) and its column.
  explicit StackColumn(int spacing);

  QScrollArea* scroll() const { return scroll_; }
  QWidget* column() const { return column_; }

  int count() const { return layout_->count(); }
  QWidget* at(int index) const;
  // The position of a view in the column, or -1.
  int index_of(const QWidget* view) const;
  void add(QWidget* view);
  // Inserts at `index`, clamped to the column's count.
  void insert(int index, QWidget* view);
  // The gap after the last view becomes `gap` instead of the column's spacing.
  void custom_spacing_after_last(int gap);
  // Takes every view out; they are deleted once control returns to the event loop, so a button
  // whose action emptied its own column is not destroyed under its handler.
  void remove_all();
  void remove(QWidget* view);
  std::vector<QWidget*> views() const;
  // Lays the column out now and scrolls to its top.
  void layout_and_scroll_to_top();

 private:
  QScrollArea* scroll_;
  QWidget* column_;
  QVBoxLayout* layout_;
  int spacing_;
};

}  // namespace vesk_app::ask
