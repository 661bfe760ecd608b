#pragma once
// The bounded channel that carries frames from every display's stream to the daemon's main loop.

#include "vesk_base/channel.h"
#include "vesk_capture/frame.h"

#include <cstddef>
#include <utility>

namespace vesk_capture::stream {

using FrameSender = vesk_base::channel::Sender<Frame>;
using FrameReceiver = vesk_base::channel::Receiver<Frame>;

// Streams only ever try-send into it, so a slow consumer costs frames, never capture latency.
std::pair<FrameSender, FrameReceiver> channel(std::size_t capacity);

}  // namespace vesk_capture::stream
