#pragma once
// Two readers for one image: the image is split at a quiet row near its middle, the upper part is
// read on the calling thread and the lower part on a thread of the engine's own, so that an image
// is read in about half the time for about the same CPU.

#include <memory>

#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr {

// `first` reads on the calling thread, `second` on the engine's thread (started on the first image
// worth splitting; an image of few rows is read by `first` alone). The lines of both come back in
// reading order with their boxes on the whole image; when either reader fails or raises, so does
// the engine. For one thread at a time.
std::unique_ptr<Engine> two_readers(std::unique_ptr<Engine> first, std::unique_ptr<Engine> second);

}  // namespace vesk_capture::ocr
