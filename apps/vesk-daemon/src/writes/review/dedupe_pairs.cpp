// Settling a merge proposal by its labels alone.
#include "writes/review/dedupe_pairs.h"

#include <algorithm>

#include "vesk_base/unicode.h"

namespace vesk_daemon::writes::review {
namespace {

using vesk_store::knowledge::LabelMatch;

// How many stored labels of nodes other than the cut-off one are the cut-off label or end with
// it. The cut-off node's own label always would, and the longer of the pair always does: only a
// second longer label makes the pair ambiguous.
std::size_t labels_ending_with(const FileLabels& labels, vesk_types::NodeId cut_off, std::string_view tail) {
  return static_cast<std::size_t>(std::count_if(labels.begin(), labels.end(), [&](const auto& entry) {
    return entry.first != cut_off && entry.second.ends_with(tail);
  }));
}

}  // namespace

std::string_view reason_text(LabelMatch match) {
  return match == LabelMatch::Suffix ? "one is the other, cut off" : "differ only by characters OCR confuses";
}

std::optional<DedupePair> settle(const vesk_store::knowledge::Proposal& proposal, const FileLabels& live_file_labels,
                                 const vesk_store::knowledge::SegmentCounts& segment_counts) {
  std::string a = vesk_base::unicode::to_lower(proposal.a_label);
  std::string b = vesk_base::unicode::to_lower(proposal.b_label);
  const auto match = vesk_store::knowledge::same_thing(a, b);
  if (!match) return std::nullopt;
  if (*match == LabelMatch::Suffix) {
    // The second label is the shorter one when both are equally long.
    const bool a_shorter = a.size() < b.size();
    if (labels_ending_with(live_file_labels, a_shorter ? proposal.a_id : proposal.b_id, a_shorter ? a : b) > 1) {
      return std::nullopt;
    }
  }
  // Keep the name with fewer misread parts, then the longer, then the second.
  const auto misread_a = vesk_store::knowledge::misread_parts(a, segment_counts);
  const auto misread_b = vesk_store::knowledge::misread_parts(b, segment_counts);
  const bool keep_a = misread_a != misread_b ? misread_a < misread_b : a.size() > b.size();
  if (keep_a) return DedupePair{std::move(a), std::move(b), reason_text(*match), proposal.a_id};
  return DedupePair{std::move(b), std::move(a), reason_text(*match), proposal.b_id};
}

}  // namespace vesk_daemon::writes::review
