// Claims, evidence and sources of an answered question.
#include "socket/ask/answer_sources.h"

#include <algorithm>

#include "vesk_base/unicode.h"
#include "vesk_store/archive/frame_row.h"
#include "vesk_store/store.h"
#include "vesk_types/provenance.h"

namespace vesk_daemon::socket {
namespace {

using vesk_server::proto::RankedNode;
using vesk_types::FrameId;

// At most this many nodes are read from the cited frames. Name matching and merging then cut them
// down to kSourceLimit entries.
constexpr std::uint64_t kCandidateLimit = 16;
constexpr std::size_t kSourceLimit = 8;
// A label or file name shorter than three Unicode scalars never counts as named, so one- or
// two-letter labels cannot match inside ordinary words.
constexpr std::size_t kShortestName = 3;

// Splits at the last forward or back slash: "src\App.cpp" gives "App.cpp", a label with no slash
// comes back whole, and one ending in a slash gives an empty segment.
std::string_view last_segment(std::string_view label) {
  const auto slash = label.find_last_of("/\\");
  return slash == std::string_view::npos ? label : label.substr(slash + 1);
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // std::ranges::equal also requires equal lengths. Only A to Z are folded, so bytes outside ASCII
  // must match exactly.
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The file rule lets "docs/Rep0rt.md" and "report.md" merge, since both keys are "report.md".
// Labels of different types never merge.
bool same_thing(const RankedNode& a, const RankedNode& b) {
  if (a.node_type == b.node_type && ascii_equal_ignoring_case(a.label, b.label)) return true;
  return a.node_type == "file" && b.node_type == "file" && file_key(a.label) == file_key(b.label);
}

// Whether the text names the thing: its label, or a file's name, of at least three characters.
bool named_in(std::string_view lowered_text, const std::string& type, const std::string& label) {
  const auto occurs = [&](std::string_view needle) {
    // Scalars are counted rather than bytes. The caller must pass text that is already
    // lower-cased, since only the label is lowered here.
    return vesk_base::unicode::count_scalars(needle) >= kShortestName && lowered_text.find(needle) != std::string::npos;
  };
  const std::string lowered = vesk_base::unicode::to_lower(label);
  if (occurs(lowered)) return true;
  // For a file, the last segment also counts, so an answer saying "main.cpp" names the label
  // "src/Main.cpp".
  return type == "file" && occurs(last_segment(lowered));
}

// The frame of each valid snippet position, ascending, once each.
std::vector<std::int64_t> frames_of(std::span<const std::size_t> positions, std::span<const FrameId> snippet_frames) {
  std::vector<std::int64_t> frames;
  // Positions with no snippet are dropped. Sorting then removing adjacent duplicates leaves each
  // frame once: positions {2, 0, 1} over frames [9, 4, 9] give 9, 9, 4 and then [4, 9].
  for (const std::size_t k : positions) {
    if (k < snippet_frames.size()) frames.push_back(snippet_frames[k].value);
  }
  std::ranges::sort(frames);
  frames.erase(std::ranges::unique(frames).begin(), frames.end());
  return frames;
}

std::vector<vesk_server::proto::AnswerClaim> claims_of(const vesk_answer::Answer& answer,
                                                       std::span<const FrameId> snippet_frames) {
  std::vector<vesk_server::proto::AnswerClaim> claims;
  // There is one output claim per answer claim, in order, even when none of its sources exists, in
  // which case its frame list is empty. An alternative whose source names no snippet is dropped,
  // and each kept one carries its snippet's frame id.
  for (const auto& claim : answer.claims) {
    vesk_server::proto::AnswerClaim out{claim.text, frames_of(claim.sources, snippet_frames), {}};
    for (const auto& alternative : claim.alternatives) {
      if (alternative.source >= snippet_frames.size()) continue;
      out.alternatives.push_back({alternative.text, alternative.quote, snippet_frames[alternative.source].value});
    }
    claims.push_back(std::move(out));
  }
  return claims;
}

std::vector<vesk_server::proto::Source> evidence_of(vesk_store::StoreReader& store, std::span<const std::int64_t> cited) {
  std::vector<vesk_server::proto::Source> evidence;
  // One record per cited frame, in the given order. A failed or empty row read leaves the capture
  // time at its default, and a failed provenance read leaves the app fields at theirs, but the
  // record is still added.
  for (const std::int64_t frame : cited) {
    vesk_server::proto::Source source;
    source.frame_id = frame;
    if (auto row = store.frame_row(FrameId{frame}); row && *row) source.observed_at_ms = (*row)->captured_at_ms;
    if (auto provenance = store.frame_provenance(FrameId{frame}); provenance && *provenance) {
      source.app_bundle_id = std::move((*provenance)->app_bundle_id);
      source.app_name = std::move((*provenance)->app_name);
      source.context = std::move((*provenance)->window_title);
      source.document_url = std::move((*provenance)->document_url);
    }
    evidence.push_back(std::move(source));
  }
  return evidence;
}

std::vector<RankedNode> named_candidates(vesk_store::StoreReader& store, std::span<const std::int64_t> cited,
                                         std::string_view answer_text, std::string_view question) {
  std::vector<FrameId> frames;
  for (const std::int64_t frame : cited) frames.push_back(FrameId{frame});
  // A failed node read yields no sources at all, while the claims and evidence lists are still
  // built.
  auto on_frames = store.nodes_on_frames(frames, kCandidateLimit);
  if (!on_frames) return {};
  const std::string lowered_question = vesk_base::unicode::to_lower(question);
  // The space keeps a label from matching across the seam between the end of the answer and the
  // start of the question.
  const std::string text = vesk_base::unicode::to_lower(answer_text) + " " + lowered_question;
  // Score is the share of cited frames that show the node: a node seen on 2 of 4 cited frames
  // scores 0.5. The divisor of 1 when nothing is cited avoids dividing by zero.
  const double divisor = cited.empty() ? 1.0 : static_cast<double>(cited.size());
  std::vector<RankedNode> kept;
  for (const auto& [node, frame_count] : *on_frames) {
    auto labelled = store.node_label(node);
    // A failed or missing label skips just that node.
    if (!labelled || !*labelled) continue;
    auto& [type, label] = **labelled;
    if (!named_in(text, type, label)) continue;
    RankedNode candidate;
    candidate.node_id = node.value;
    // Set only when the whole lowered label occurs in the question. A file matched by its last
    // segment alone, or through the answer text, leaves it false.
    candidate.matched_label = lowered_question.find(vesk_base::unicode::to_lower(label)) != std::string::npos;
    candidate.score = static_cast<double>(frame_count) / divisor;
    candidate.sources = static_cast<std::uint64_t>(frame_count);
    candidate.node_type = std::move(type);
    candidate.label = std::move(label);
    kept.push_back(std::move(candidate));
  }
  return kept;
}

}  // namespace

LabelQuality label_quality(std::string_view label) {
  const bool has_separator = label.find_first_of("/\\") != std::string_view::npos;
  // Category 0 is a label starting with "/", 2 is any other label with a separator, and 1 is a
  // bare name.
  const std::uint8_t category = label.starts_with('/') ? 0 : has_separator ? 2 : 1;
  const auto digits = static_cast<std::uint64_t>(std::ranges::count_if(label, [](char c) { return c >= '0' && c <= '9'; }));
  // The digit count is complemented so that fewer digits compare greater: ~0 is greater than ~3.
  // For example, "src/a1.rs" gives (2, ~1, 9) and beats "a1.rs" at (1, ~1, 5).
  return {category, ~digits, label.size()};
}

std::string file_key(std::string_view label) {
  // The "0" to "o" swap happens after lowering, so "Docs/R0adMap.md" becomes "roadmap.md".
  std::string key = vesk_base::unicode::to_lower(last_segment(label));
  std::ranges::replace(key, '0', 'o');
  return key;
}

std::vector<RankedNode> collapse_answer_sources(std::span<const RankedNode> candidates) {
  std::vector<RankedNode> entries;
  for (const auto& candidate : candidates) {
    // Each candidate is compared against the entries' current labels, which earlier merges may
    // already have replaced.
    const auto match = std::ranges::find_if(entries, [&](const RankedNode& entry) { return same_thing(entry, candidate); });
    if (match == entries.end()) {
      entries.push_back(candidate);
      continue;
    }
    // Counts and scores take the larger value rather than a sum, and matched_label becomes true if
    // either side had it.
    match->sources = std::max(match->sources, candidate.sources);
    match->score = std::max(match->score, candidate.score);
    match->matched_label = match->matched_label || candidate.matched_label;
    // Only a strictly better label moves the label and node id over, so on a tie the earlier entry
    // keeps its own.
    if (label_quality(candidate.label) > label_quality(match->label)) {
      match->label = candidate.label;
      match->node_id = candidate.node_id;
    }
  }
  // Truncation happens after merging, so the first eight distinct things in candidate order are
  // kept.
  if (entries.size() > kSourceLimit) entries.resize(kSourceLimit);
  return entries;
}

AnswerLists answer_lists(vesk_store::StoreReader& store, const vesk_answer::Answer& answer,
                         std::span<const FrameId> snippet_frames, std::string_view question) {
  std::vector<std::size_t> every_citation;
  // Citations from every claim are pooled, so a frame cited by several claims gets a single
  // evidence record, in ascending frame id order. Sources come only from frames that some claim
  // cites.
  for (const auto& claim : answer.claims) every_citation.insert(every_citation.end(), claim.sources.begin(), claim.sources.end());
  const std::vector<std::int64_t> cited = frames_of(every_citation, snippet_frames);
  AnswerLists lists;
  lists.claims = claims_of(answer, snippet_frames);
  lists.sources = collapse_answer_sources(named_candidates(store, cited, answer.text, question));
  lists.evidence = evidence_of(store, cited);
  return lists;
}

}  // namespace vesk_daemon::socket
