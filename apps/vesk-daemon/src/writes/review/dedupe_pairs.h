// Which open merge proposals are plainly one thing, and which of the two names to keep.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_store/knowledge/label_match.h"
#include "vesk_store/merges/proposal.h"
#include "vesk_types/ids.h"

namespace vesk_daemon::writes::review {

// One settled proposal: the name kept, the other, why they are one, and the node to keep.
struct DedupePair {
  std::string kept_label;   // lowered
  std::string other_label;  // lowered
  std::string_view reason;
  vesk_types::NodeId keep;
};

// The reason text of a label match.
std::string_view reason_text(vesk_store::knowledge::LabelMatch match);

// Every live file node with its label.
using FileLabels = std::vector<std::pair<vesk_types::NodeId, std::string>>;

// The pair a proposal settles, or none: labels that are not the same thing, or a cut-off label
// that more than one other live file label equals or ends with (ambiguous: left for the user).
std::optional<DedupePair> settle(const vesk_store::knowledge::Proposal& proposal, const FileLabels& live_file_labels,
                                 const vesk_store::knowledge::SegmentCounts& segment_counts);

}  // namespace vesk_daemon::writes::review
