// Recognition with this thread's own engine.

#include <memory>

#include "vesk_capture/ocr.h"
#include "vesk_capture/ocr_reuse.h"
#include "vesk_capture/ocr_tesseract.h"

namespace vesk_capture::ocr {

std::unique_ptr<Engine> frame_engine() { return reusing_engine(screen_engine(), screen_engine()); }

namespace imp {

std::optional<std::vector<vesk_store::archive::NewTextLine>> recognize(const stream::imp::CgImage& image) {
  // One engine per thread: the models take seconds to load and an engine is not shared safely. It
  // keeps the last pages it read, so that lines that stand are not read again.
  thread_local std::unique_ptr<Engine> engine = frame_engine();
  return recognize_with(*engine, image, min_text_height());
}

}  // namespace imp

}  // namespace vesk_capture::ocr
