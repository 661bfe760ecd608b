#pragma once
// The status item's picture: the state glyph, and the proposal badge over its lower right corner,
// painted for whatever size the tray gives the item rather than scaled from one fixed picture.

#include <QIcon>
#include <QImage>
#include <QSize>
#include <cstdint>

#include "vesk_app/status_texts.h"

namespace vesk_app {

// An icon that paints itself at every size it is asked for; colours from the light or dark palette.
QIcon status_icon(const GlyphLook& look, std::int64_t pending_proposals, bool dark);

// The picture at one size, as the tray paints it.
QImage status_image(const GlyphLook& look, std::int64_t pending_proposals, bool dark, QSize size);

}  // namespace vesk_app
