#pragma once
// Recognised text lines: as the recogniser hands them in, and as they are read back with their
// boxes. Boxes are normalised to 0..1 of the image with a top-left origin, so they fit any stored
// size of the image.

#include <optional>
#include <string>

namespace vesk_store::archive {

struct NewTextLine {
  std::string text;  // exactly as recognised
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  std::optional<double> confidence = std::nullopt;  // 0.0 to 1.0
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
