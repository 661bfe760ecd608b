#pragma once
// What one removal of a frame's image (or of the whole frame) did. The collection passes and
// Forget add these up over many frames.

#include <cstdint>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_store::redact {

struct RedactOutcome {
  // Forget mode: the distinct nodes that had a sighting on the frame. Empty in pixel mode.
  std::vector<vesk_types::NodeId> touched_nodes;
  std::uint64_t frames = 0;        // frames marked redacted (pixel mode) or deleted (forget mode)
  std::uint64_t file_removed = 0;  // image files deleted
  std::uint64_t bytes_freed = 0;   // recorded bytes of the images deleted
  // Forget mode only; 0 in pixel mode.
  std::uint64_t text_lines = 0;
  std::uint64_t sightings = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t edges_deleted = 0;
  std::uint64_t aliases_deleted = 0;
  std::uint64_t blobs_deleted = 0;

  // Adds the three counts that the collection passes sum.
  void add_pixels(const RedactOutcome& other) noexcept {
    frames += other.frames;
    file_removed += other.file_removed;
    bytes_freed += other.bytes_freed;
  }

  friend bool operator==(const RedactOutcome&, const RedactOutcome&) = default;
};

}  // namespace vesk_store::redact
