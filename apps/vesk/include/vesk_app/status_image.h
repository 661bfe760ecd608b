#pragma once
// The status item's picture: the state glyph, and the proposal badge beside it.

#include <QPixmap>
#include <cstdint>

#include "vesk_app/status_texts.h"

namespace vesk_app {

// 30 x 18 with a badge, 18 x 18 without; colours from the light or dark palette.
QPixmap status_image(const GlyphLook& look, std::int64_t pending_proposals, bool dark);

}  // namespace vesk_app
