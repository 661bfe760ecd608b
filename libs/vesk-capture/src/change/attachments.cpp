#include "vesk_capture/change_attachments.h"

#include <variant>

namespace vesk_capture::change::imp {
namespace {

using stream::imp::AttachmentValue;
using stream::imp::SampleBuffer;

const AttachmentValue* first_attachment(const SampleBuffer& sample, std::string_view key) {
  if (!sample.attachments || sample.attachments->empty()) return nullptr;
  for (const auto& entry : sample.attachments->front())
    if (entry.key == key) return &entry.value;
  return nullptr;
}

}  // namespace

std::optional<double> dirty_area(const SampleBuffer& sample) {
  const AttachmentValue* value = first_attachment(sample, stream::imp::kDirtyRectsKey);
  if (!value) return std::nullopt;
  const auto* rects = std::get_if<std::vector<std::optional<stream::imp::Rect>>>(value);
  if (!rects) return std::nullopt;  // not an array of rectangles: no usable hint
  double area = 0;
  for (const auto& rect : *rects)
    if (rect) area += rect->width * rect->height;
  return area;
}

std::uint8_t frame_status(const SampleBuffer& sample) {
  const AttachmentValue* value = first_attachment(sample, stream::imp::kFrameStatusKey);
  if (!value) return 0;
  const auto* number = std::get_if<std::int64_t>(value);
  if (!number) return 0;
  if (*number < 0 || *number > 2) return 3;
  return static_cast<std::uint8_t>(*number);
}

std::vector<std::string> attachment_keys(const SampleBuffer& sample) {
  std::vector<std::string> keys;
  if (!sample.attachments || sample.attachments->empty()) return keys;
  for (const auto& entry : sample.attachments->front()) keys.push_back(entry.key);
  return keys;
}

}  // namespace vesk_capture::change::imp
