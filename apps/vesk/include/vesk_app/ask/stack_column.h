#pragma once
// A scrolling column of views stacked from the top, leading-aligned, addressed by position, as
// the ask panel's content column and inspector pane use it.

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace vesk_app::ask {

// Takes every item out of `layout`, nested layouts included; their views are hidden at once and
// deleted once control returns to the event loop, so a button whose action emptied its own
// layout is not destroyed under its handler.
void empty_layout(QLayout* layout);

class StackColumn {
 public:
  // Builds the scroll area (no frame, no background, vertical scroller) and its column.
  explicit StackColumn(int spacing);
  // The scroll area goes with the window it was placed in; one never placed goes here.
  ~StackColumn();
  StackColumn(const StackColumn&) = delete;
  StackColumn& operator=(const StackColumn&) = delete;

  QScrollArea* scroll() const { return scroll_.data(); }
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
  // Takes every view out (see empty_layout).
  void remove_all() { empty_layout(layout_); }
  void remove(QWidget* view);
  std::vector<QWidget*> views() const;
  // Lays the column out now and scrolls to its top.
  void layout_and_scroll_to_top();

 private:
  QPointer<QScrollArea> scroll_;
  QWidget* column_;
  QVBoxLayout* layout_;
  int spacing_;
};

}  // namespace vesk_app::ask
