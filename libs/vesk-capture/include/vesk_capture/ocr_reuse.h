#pragma once
// Recognition that reads again only what is new: the lines of the last image read whose pixels
// stand unchanged in the next image, in place or moved whole (a scrolled terminal, a dragged
// window), are taken over with their new boxes, and the runs of text that hold new pixels (a new
// log line, a command being typed, each within its own window) are read with those lines blanked
// out, each inside a margin of its own background so that the recogniser sees its lines whole.

#include <memory>
#include <optional>
#include <vector>

#include "vesk_capture/ocr.h"

namespace vesk_capture::ocr {

// An engine that keeps the last few pages it read (their luma and lines), so that the screens of
// several displays handed over in turn each find their own. Each image is compared with the page of
// its size on which most lines stand, in place or moved; an image with no such page is a page not
// seen before, and a page on which `inner` failed is forgotten. Where `inner` finds the lines of a
// page not seen before without reading them, they are read in parts as what changed on a page is,
// after `inner` has told from the starts of a few of them whether the page is of another script
// than English (both readers are told which); otherwise `inner` reads it whole. For one thread at a
// time.
// With `second`, the parts of a frame read are split between `inner`, on the calling thread, and
// `second`, on a thread of the engine's own, when there are two or more: about half the time for
// about the same CPU.
std::unique_ptr<Engine> reusing_engine(std::unique_ptr<Engine> inner, std::unique_ptr<Engine> second = nullptr);

// The engine `imp::recognize` keeps for each thread: two screen engines (ocr_tesseract.h), the
// second on a thread of its own, taking over the lines that stand.
std::unique_ptr<Engine> frame_engine();

}  // namespace vesk_capture::ocr
