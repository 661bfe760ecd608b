#pragma once
// Appending a snippet to a Prepared with its frame, keeping the distinct frames in order of first use.

#include <algorithm>
#include <cassert>
#include <string>

#include "vesk_graph/question/prepared.h"

namespace vesk_graph::ask {

inline void take(Prepared& out, std::string text, vesk_types::FrameId frame) {
  out.snippets.push_back(std::move(text));
  out.snippet_frames.push_back(frame);
  if (std::ranges::find(out.frames, frame) == out.frames.end()) out.frames.push_back(frame);
  assert(out.snippets.size() == out.snippet_frames.size());
}

}  // namespace vesk_graph::ask
