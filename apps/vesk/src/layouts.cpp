// Retiring views of windows that are rebuilt.
#include "vesk_app/layouts.h"

#include <QLayout>
#include <QWidget>

namespace vesk_app {

void retire(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

void empty_layout(QLayout* layout) {
  if (layout == nullptr) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    retire(item->widget());
    if (QLayout* inner = item->layout()) empty_layout(inner);
    delete item;
  }
}

}  // namespace vesk_app
