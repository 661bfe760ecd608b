#pragma once
// What the capture layer hands to a stream's output for every sample: the pixel buffer (none for
// non-screen samples), the presentation time as a value over a time scale, and an array of
// attachment dictionaries that may carry the frame status and the dirty rectangles.

#include "vesk_capture/frame_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk_capture::stream::imp {

enum class OutputType { screen, audio, microphone };

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Attachment keys the capture layer sets; the names are those the change detection reads.
inline constexpr std::string_view kDirtyRectsKey = "SCStreamUpdateFrameDirtyRect";
inline constexpr std::string_view kFrameStatusKey = "SCStreamUpdateFrameStatus";

// An attachment value: a number, a text, or an array of rectangle entries, where an entry that is
// missing or cannot be read as a rectangle is none.
using AttachmentValue = std::variant<std::int64_t, std::string, std::vector<std::optional<Rect>>>;

struct Attachment {
  std::string key;
  AttachmentValue value;
};

// Keys in the order the dictionary lists them.
using AttachmentDictionary = std::vector<Attachment>;

struct PresentationTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;  // units per second; 0 means no valid time

  // value × 1e9 ÷ timescale without overflow, toward zero; 0 for a time scale of 0; clamped to the
  // signed 64-bit range.
  std::int64_t nanoseconds() const;
};

struct SampleBuffer {
  std::shared_ptr<const PixelBuffer> image_buffer;  // none: the sample carries no image
  PresentationTime presentation_time;
  std::optional<std::vector<AttachmentDictionary>> attachments;  // none: no attachment array
};

// A screen sample as the capture layer builds it: time in nanoseconds of the monotonic clock, the
// frame status, and the dirty rectangles when the layer knows what changed.
SampleBuffer screen_sample(std::shared_ptr<const PixelBuffer> buffer, std::int64_t pts_ns,
                           std::int64_t status, std::optional<std::vector<Rect>> dirty_rects);

}  // namespace vesk_capture::stream::imp
