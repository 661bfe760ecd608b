#pragma once
// Text recognition of captured frames: the lines on an image with their boxes, ready for the
// capture archive.
//
// The engine that reads pixels sits behind `Engine`, so that what is done with its output (tiny
// text left out, blank lines skipped, boxes clamped, implausible results cut short, failures turned
// into "no result") is the same whichever engine runs. The daemon's OCR worker calls `recognize`,
// which keeps one screen engine per calling thread (ocr_tesseract.h) and the last pages it read, so
// that lines whose pixels did not change are not read again (ocr_reuse.h).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/frame_image.h"
#include "vesk_store/archive/text_line.h"

namespace vesk_capture::ocr {

// One line as the engine reports it: its text, the engine's confidence (0..1, not yet clamped) and
// its box as fractions of the image with the origin at the top left (not yet clamped either).
struct Observation {
  std::string text;
  double confidence = 0.0;
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

// Reads the text lines of an image in reading order. Nothing when recognition did not run to the
// end (the engine could not start, failed, or produced no results); an empty list when it ran and
// found no text. May throw: `recognize_with` contains whatever it raises.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::optional<std::vector<Observation>> run(const stream::imp::CgImage& image) = 0;
  // Told before `run` whether most lines of the screen the next image comes from (rows of a page
  // read before) are Chinese: an engine that reads English first reads those in one pass instead.
  // Engines that read every image alike ignore it.
  virtual void expect_chinese(bool /*mostly_chinese*/) {}
  // Whether the lines of `samples` (the starts of a few lines of a page not read before, one under
  // another) are clearly of another script than English: what to tell `expect_chinese` before the
  // page is read. Nothing when the engine reads every script alike, or read no line there.
  virtual std::optional<bool> clearly_other_script(const stream::imp::CgImage& /*samples*/) { return std::nullopt; }
  // Told before `run` whether the next image is a stack of a few short blocks of text (parts of a
  // page read again) rather than a page: its lines are then found as in one column, without the
  // page's layout of columns and pictures, which splits a short block into pieces. Engines that
  // read every image alike ignore it.
  virtual void expect_blocks(bool /*blocks*/) {}
  // Where the lines of `image` stand, found as reading finds them but not read (boxes only, no
  // text): what a reading split into parts starts from. Nothing when the engine cannot find them
  // apart from reading them.
  virtual std::optional<std::vector<Observation>> find_lines(const stream::imp::CgImage& /*image*/) {
    return std::nullopt;
  }
};

// Lines shorter than this fraction of the image height are not read.
inline constexpr float kDefaultMinTextHeight = 0.005f;
inline constexpr const char* kMinTextHeightEnv = "VESK_MIN_TEXT_HEIGHT";

// A result holds at most this many lines plus one; more means the engine read noise.
inline constexpr std::size_t kMaxObservationIndex = 2000;

// The minimum text height from `VESK_MIN_TEXT_HEIGHT` when it is set, parses as a 32-bit float and
// lies strictly between 0 and 1; otherwise the default. Read on every call.
float min_text_height();
// The same rule applied to a given value (none: the variable is not set).
float min_text_height_from(const char* value);

namespace imp {

// The lines of `image` read by this thread's screen engine (made on first use and kept for the
// thread's lifetime), taking over the lines of the last pages read whose pixels did not change.
// Nothing when recognition did not run to the end; an empty list when the image holds no readable
// text.
std::optional<std::vector<vesk_store::archive::NewTextLine>> recognize(const stream::imp::CgImage& image);

// The lines of `image` read by `engine`, with the given minimum text height.
std::optional<std::vector<vesk_store::archive::NewTextLine>> recognize_with(Engine& engine,
                                                                            const stream::imp::CgImage& image,
                                                                            float min_text_height);

}  // namespace imp

}  // namespace vesk_capture::ocr
