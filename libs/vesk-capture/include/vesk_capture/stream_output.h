#pragma once
// The output of one display's stream: turns each screen sample into a Frame and offers it to the
// frame channel without waiting. A frame that does not fit (channel full, or nobody receiving) is
// dropped and counted.

#include "vesk_capture/frame_channel.h"
#include "vesk_capture/frame_sample.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk_capture::stream::imp {

using DroppedCounter = std::atomic<std::uint64_t>;

class StreamOutput {
 public:
  // Holds its own sender and its own share of the stream's dropped-frame counter, so a sample that
  // arrives while or after the stream stops is still handled safely.
  StreamOutput(FrameSender sender, std::uint32_t display_id,
               std::shared_ptr<DroppedCounter> dropped);

  // Called on the stream's capture thread for every sample; never blocks.
  void handle(const SampleBuffer& sample, OutputType type);

  std::uint32_t display_id() const { return display_id_; }

 private:
  FrameSender sender_;
  std::uint32_t display_id_;
  std::shared_ptr<DroppedCounter> dropped_;
};

}  // namespace vesk_capture::stream::imp
