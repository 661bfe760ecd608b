#pragma once
// Readers of a screen sample's first attachment dictionary: the dirty area and the frame status.

#include "vesk_capture/frame_sample.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk_capture::change::imp {

// Sum of width × height over the readable dirty rectangles; none without the attachment.
std::optional<double> dirty_area(const stream::imp::SampleBuffer& sample);

// 0 complete, 1 idle, 2 blank, 3 anything else; 0 when the status is missing or unreadable.
std::uint8_t frame_status(const stream::imp::SampleBuffer& sample);

// Key names of the first attachment dictionary, in its order; empty without one.
std::vector<std::string> attachment_keys(const stream::imp::SampleBuffer& sample);

}  // namespace vesk_capture::change::imp
