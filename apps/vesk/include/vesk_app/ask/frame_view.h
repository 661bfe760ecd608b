#pragma once
// One captured frame as the inspector draws it: the image with the recognised lines that mention
// the entity marked on it, which lines those are, and which image files the viewer may open.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "vesk_app/reply.h"

namespace vesk_app::ask {

// The lines of a frame reply that mention `label`, as rectangles in fractions of the frame (origin
// top left), in the order of the lines. A file path label also matches by its file name, when
// that name has at least 4 characters.
std::vector<QRectF> highlights(const QString& label, const std::vector<const Reply*>& lines);

// The folder of the captured images: beside the database, in the data folder that holds the
// control socket's `state` folder.
std::filesystem::path frames_folder(const std::filesystem::path& socket_path);
// The image at `path`, only when it is a regular file whose real path (links resolved) lies inside
// the real frames folder; a reply cannot point the viewer at any other file.
std::optional<QImage> load_frame_image(const std::filesystem::path& path, const std::filesystem::path& folder);

class FrameView : public QWidget {
 public:
  FrameView(std::optional<QImage> image, std::vector<QRectF> highlights);
  const std::optional<QImage>& image() const { return image_; }
  const std::vector<QRectF>& marks() const { return highlights_; }
  // Where a mark is drawn in a view of `size`: its rectangle grown by 1 on every side.
  static QRectF mark_rect(const QRectF& mark, const QSizeF& size);
  // A click on the view: set, it shows the pointing hand.
  void set_on_open(std::function<void()> on_open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::optional<QImage> image_;
  std::vector<QRectF> highlights_;
  std::function<void()> on_open_;
};

}  // namespace vesk_app::ask
