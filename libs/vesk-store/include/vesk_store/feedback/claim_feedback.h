#pragma once
// A user's correction of an answer claim, as handed to the answerer, and what recording one
// concerns.

#include <cstdint>
#include <string>
#include <vector>

#include "vesk_types/ids.h"

namespace vesk_store::knowledge {

// One active correction.
struct ClaimFeedback {
  std::int64_t id = 0;
  std::string claim_text;  // stored redacted
  std::string judgement;   // "fact_wrong", "source_unsupported" or "stale"
  std::int64_t created_at_ms = 0;
  std::vector<vesk_types::FrameId> source_frame_ids;  // still in the archive

  friend bool operator==(const ClaimFeedback&, const ClaimFeedback&) = default;
};

// What a correction concerns: its source frames and the entities and relations sighted on them.
// The lists are bounded (100 sources; 100 related ids, entities first); the counts are not.
struct ClaimFeedbackImpact {
  std::vector<vesk_types::FrameId> source_frame_ids;  // ascending, at most 100
  std::vector<vesk_types::NodeId> related_node_ids;   // ascending, merged nodes shown as their survivor
  std::vector<std::int64_t> related_relation_ids;     // edge ids, ascending
  std::uint64_t sources = 0;
  std::uint64_t memories = 0;  // distinct entities and relations on the sources
  bool duplicate = false;      // an identical active correction existed; nothing was written
  bool details_truncated = false;

  friend bool operator==(const ClaimFeedbackImpact&, const ClaimFeedbackImpact&) = default;
};

}  // namespace vesk_store::knowledge
