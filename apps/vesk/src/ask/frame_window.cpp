// The cited frame in a window of its own.
#include "vesk_app/ask/frame_window.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "vesk_app/ask/frame_view.h"

namespace vesk_app::ask {

// A top-level window that deletes itself on close gets a new FrameView with the thumbnail's image
// and marks at natural size. If too large, it is scaled with aspect kept to fit 90% of area, then
// centred. Example: 3000×2000 into 1440×810 scales by 0.405 to 1215×810. Esc closes it.
QWidget* frame_window(const FrameView& thumbnail, const QString& title, const QRect& area) {
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new FrameView(thumbnail.image(), thumbnail.marks());
  // Without an image, the thumbnail widget's own size is used.
  const QSize image = thumbnail.image() ? thumbnail.image()->size() : thumbnail.size();
  QSize fitted = image;
  const QSize room = area.size() * 0.9;
  if (fitted.width() > room.width() || fitted.height() > room.height()) fitted.scale(room, Qt::KeepAspectRatio);
  // expandedTo keeps both sides at least 1 px.
  view->setFixedSize(fitted.expandedTo(QSize(1, 1)));
  layout->addWidget(view);
  window->setFixedSize(view->size());
  window->move(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2));
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
  return window;
}

}  // namespace vesk_app::ask
