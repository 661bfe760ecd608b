#include "vesk_capture/stream_output.h"

#include "vesk_base/log.h"
#include "vesk_capture/change_attachments.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>
#include <string>
#include <utility>

namespace vesk_capture::stream::imp {
namespace {

// Which attachments a capture layer sets is worth seeing once when debugging, not per frame.
void log_attachment_keys_once(const SampleBuffer& sample) {
  static std::once_flag once;
  std::call_once(once, [&] {
    vesk_base::log::debug("ScreenCaptureKit sample attachment keys",
                          {{"keys", fmt::format("{}", change::imp::attachment_keys(sample))}});
  });
}

}  // namespace

StreamOutput::StreamOutput(FrameSender sender, std::uint32_t display_id,
                           std::shared_ptr<DroppedCounter> dropped)
    : sender_(std::move(sender)), display_id_(display_id), dropped_(std::move(dropped)) {}

void StreamOutput::handle(const SampleBuffer& sample, OutputType type) {
  if (type != OutputType::screen) return;
  if (!sample.image_buffer) return;
  std::shared_ptr<const PixelBuffer> buffer = sample.image_buffer;  // the frame's own reference
  if (buffer->width() == 0 || buffer->height() == 0) return;

  Frame frame{
      .display_id = display_id_,
      .width = buffer->width(),
      .height = buffer->height(),
      .pts_ns = sample.presentation_time.nanoseconds(),
      .status = change::imp::frame_status(sample),
      .dirty_area = change::imp::dirty_area(sample),
      .image = FrameImage(std::move(buffer)),
  };
  log_attachment_keys_once(sample);

  if (auto sent = sender_.try_send(std::move(frame)); !sent) {
    // The refused frame comes back inside the error and its buffer is released with it here.
    if (dropped_) dropped_->fetch_add(1, std::memory_order_relaxed);
    vesk_base::log::debug("capture channel full; frame dropped",
                          {{"display", std::to_string(display_id_)}});
  }
}

}  // namespace vesk_capture::stream::imp
