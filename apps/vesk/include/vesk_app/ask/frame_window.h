#pragma once
// A cited frame opened large from the inspector's thumbnail, where its text can be read: the same
// image and marks in a window of their own, at the image's size or the most of the screen it fits.

#include <QString>
#include <QRect>

class QWidget;

namespace vesk_app::ask {

class FrameView;

// A new window (deleted when closed; Escape closes it) showing `thumbnail`'s image and marks,
// scaled to fit 90 % of `area` without growing past the image's own size, centred in `area`.
QWidget* frame_window(const FrameView& thumbnail, const QString& title, const QRect& area);

}  // namespace vesk_app::ask
