#pragma once
// Recognised text lines: as the recogniser hands them in, and as they are read back with their
// boxes. Boxes are normalised to 0..1 of the image with a top-left origin, so they fit any stored
// size of the image.

#include <optional>
#include <span>
#include <string>

#include "vesk_types/ids.h"

namespace vesk_store::archive {

struct NewTextLine {
  std::string text;  // exactly as recognised
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  std::optional<double> confidence = std::nullopt;  // 0.0 to 1.0
};

// One frame's recognised lines, as filed together with other frames' in one call.
struct FrameLines {
  vesk_types::FrameId frame;
  std::span<const NewTextLine> lines;
};

struct TextBox {
  std::string text;
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;

  friend bool operator==(const TextBox&, const TextBox&) = default;
};

}  // namespace vesk_store::archive
