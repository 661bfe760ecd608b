#include "vesk_capture/frame_sample.h"

#include <utility>

namespace vesk_capture::stream::imp {

SampleBuffer screen_sample(std::shared_ptr<const PixelBuffer> buffer, std::int64_t pts_ns,
                           std::int64_t status, std::optional<std::vector<Rect>> dirty_rects) {
  AttachmentDictionary dict;
  dict.push_back({std::string(kFrameStatusKey), status});
  if (dirty_rects) {
    std::vector<std::optional<Rect>> rects(dirty_rects->begin(), dirty_rects->end());
    dict.push_back({std::string(kDirtyRectsKey), std::move(rects)});
  }
  SampleBuffer sample;
  sample.image_buffer = std::move(buffer);
  sample.presentation_time = {pts_ns, 1'000'000'000};
  sample.attachments = std::vector<AttachmentDictionary>{std::move(dict)};
  return sample;
}

}  // namespace vesk_capture::stream::imp
