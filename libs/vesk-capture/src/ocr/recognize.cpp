// From an engine's observations to the lines the archive stores.

#include <algorithm>
#include <cmath>
#include <exception>

#include "vesk_base/log.h"
#include "vesk_base/unicode.h"
#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr::imp {

namespace {

double clamp_unit(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

std::optional<std::vector<vesk_store::archive::NewTextLine>> recognize_with(Engine& engine,
                                                                            const stream::imp::CgImage& image,
                                                                            float min_text_height) {
  std::vector<vesk_store::archive::NewTextLine> lines;
  try {
    auto observations = engine.run(image);
    if (!observations) return std::nullopt;

    // Text below the minimum height is not read at all: it never counts as an observation.
    std::erase_if(*observations, [&](const Observation& o) { return !(o.h >= min_text_height); });

    for (std::size_t i = 0; i < observations->size(); ++i) {
      Observation& o = (*observations)[i];
      if (vesk_base::unicode::is_blank(o.text)) continue;
      lines.push_back(vesk_store::archive::NewTextLine{
          .text = std::move(o.text),
          .x = clamp_unit(o.x),
          .y = clamp_unit(o.y),
          .w = clamp_unit(o.w),
          .h = clamp_unit(o.h),
          .confidence = clamp_unit(o.confidence),
      });
      if (i >= kMaxObservationIndex) {
        vesk_base::log::warn("truncating an implausible OCR result");
        break;
      }
    }
  } catch (...) {
    // Never a partial list: what was gathered goes with the failure. The exception's text is not
    // logged, since it may quote what is on the screen.
    vesk_base::log::warn("Vision raised an NSException; frame left un-OCR'd");
    return std::nullopt;
  }
  return lines;
}

}  // namespace vesk_capture::ocr::imp
