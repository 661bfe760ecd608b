#pragma once
// The screen-text snippets prepared for one question, with the frame each was read from.

#include <cstdint>
#include <string>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_graph::ask {

struct Prepared {
  std::vector<std::string> snippets;                  // in the order they are numbered for the answerer
  std::vector<vesk_types::FrameId> snippet_frames;    // parallel to snippets
  std::vector<vesk_types::FrameId> frames;            // the distinct snippet frames, in order of first use
  std::uint64_t withheld = 0;                         // candidates the privacy rules kept on the machine

  friend bool operator==(const Prepared&, const Prepared&) = default;
};

}  // namespace vesk_graph::ask
