// The drawn frame, its marks, and the rule for which image files it opens.
#include "vesk_app/ask/frame_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <system_error>

#include "vesk_app/ink.h"
#include "vesk_app/text_styles.h"

namespace vesk_app::ask {

// A line is marked when its lowercased text contains the lowercased label. It is also marked when
// it contains the last '/' segment of the label, if that segment has at least 4 code points.
// Example: label "src/ask/inbox.cpp" also matches a line "Inbox.cpp — editor", while for "a/b/cli"
// the 3-character "cli" is not used. Lines missing any of x, y, w, h or text are skipped.
std::vector<QRectF> highlights(const QString& label, const std::vector<const Reply*>& lines) {
  const QString needle = label.toLower();
  QString short_needle = needle;
  const QStringList pieces = needle.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!pieces.isEmpty()) short_needle = pieces.last();
  // toUcs4 counts code points, so a character outside the basic plane counts once, not twice.
  const bool use_short = short_needle.toUcs4().size() >= 4;
  std::vector<QRectF> marks;
  for (const Reply* line : lines) {
    const auto x = number_member(*line, "x");
    const auto y = number_member(*line, "y");
    const auto w = number_member(*line, "w");
    const auto h = number_member(*line, "h");
    const auto text = string_member(*line, "text");
    if (!x || !y || !w || !h || !text) continue;
    const QString lower = QString::fromStdString(*text).toLower();
    if (lower.contains(needle) || (use_short && lower.contains(short_needle))) marks.emplace_back(*x, *y, *w, *h);
  }
  return marks;
}

// The folder sits two levels above the socket. Example: /x/run/veskd.sock gives /x/frames.noindex.
std::filesystem::path frames_folder(const std::filesystem::path& socket_path) {
  return socket_path.parent_path().parent_path() / "frames.noindex";
}

// Both paths are resolved with canonical, which follows symlinks and "..". Any resolution error,
// or a target that is not a regular file, gives nullopt.
std::optional<QImage> load_frame_image(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  const auto root = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  if (!std::filesystem::is_regular_file(real, ec) || ec) return std::nullopt;
  // Inside means below the folder, piece by piece, not a sibling that shares its name's start.
  auto r = real.begin();
  // Paths are compared component by component. With root /d/frames, the file /d/frames2/a.png
  // fails because "frames2" differs from "frames".
  for (auto f = root.begin(); f != root.end(); ++f, ++r)
    if (r == real.end() || *r != *f) return std::nullopt;
  // The file must have at least one component beyond the root.
  if (r == real.end()) return std::nullopt;
  QImage image(QString::fromStdString(real.string()));
  // QImage is null when the file cannot be decoded as an image.
  if (image.isNull()) return std::nullopt;
  return image;
}

FrameView::FrameView(std::optional<QImage> image, std::vector<QRectF> highlights)
    : image_(std::move(image)), highlights_(std::move(highlights)) {}

// Marks are fractions of the frame. Example: x=0.25 on a 400 px wide view gives 100 px. The
// rectangle then grows by 1 px on every side, so the outline sits just outside the text.
QRectF FrameView::mark_rect(const QRectF& mark, const QSizeF& size) {
  return QRectF(mark.x() * size.width(), mark.y() * size.height(), mark.width() * size.width(),
                mark.height() * size.height())
      .adjusted(-1, -1, 1, 1);
}

void FrameView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // The clip is a 6 px rounded rectangle inset by half a pixel. The same path later draws the 1 px
  // border.
  clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setClipPath(clip);
  p.fillRect(event->rect(), Ink::color(Ink::Colour::sunken));
  if (!image_) {
    p.setPen(Ink::color(Ink::Colour::muted));
    p.setFont(text_styles::font(11, QFont::Normal, true));
    p.drawText(QRect(12, 12, width() - 12, height() - 12), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("the pixels are gone"));
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to the widget's rectangle; its proportions hold only because callers
    // size the widget to the image.
    p.drawImage(QRectF(rect()), *image_);
    QColor fill = Ink::color(Ink::Colour::amber);
    fill.setAlphaF(0.26f);
    for (const QRectF& mark : highlights_) {
      QPainterPath shape;
      shape.addRoundedRect(mark_rect(mark, size()), 2, 2);
      p.fillPath(shape, fill);
      p.strokePath(shape, QPen(Ink::color(Ink::Colour::amber), 1));
    }
  }
  // Clipping is turned off before the border is stroked, so the stroke is not cut by the clip.
  p.setClipping(false);
  p.strokePath(clip, QPen(Ink::color(Ink::Colour::line), 1));
}

void FrameView::set_on_open(std::function<void()> on_open) {
  on_open_ = std::move(on_open);
  // The pointer cursor appears only while a handler is set.
  if (on_open_) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

void FrameView::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the widget opens; any other release goes to the default
  // handling.
  if (on_open_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    on_open_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void FrameView::changeEvent(QEvent* event) {
  // A palette change triggers a repaint, so the Ink colours follow a light or dark switch.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace vesk_app::ask
