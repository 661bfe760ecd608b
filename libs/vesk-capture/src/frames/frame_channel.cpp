#include "vesk_capture/frame_channel.h"

namespace vesk_capture::stream {

std::pair<FrameSender, FrameReceiver> channel(std::size_t capacity) {
  return vesk_base::channel::bounded<Frame>(capacity);
}

}  // namespace vesk_capture::stream
