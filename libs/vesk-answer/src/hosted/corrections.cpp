// What the user's corrections do to an answer's claims.

#include "vesk_answer/hosted/corrections.h"

#include <algorithm>
#include <set>

#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_answer/hosted/terms.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

// A "fact_wrong" correction uses the looser same-fact test of fact_wrong_match. Every other kind
// matches only when the fingerprint of the correction's claim equals the fingerprint of the
// claim's text.
bool matches(const Correction& correction, const Claim& claim) {
  if (correction.kind == "fact_wrong") return fact_wrong_match(correction.claim, claim.text);
  return claim_fingerprint(correction.claim) == claim_fingerprint(claim.text);
}

// Whether some reading of the claim states a fact the user marked wrong.
bool reading_marked_wrong(const Claim& claim, std::span<const Correction> corrections) {
  // Only the alternative readings are checked here. The claim's own text meets the same fact_wrong
  // test through matches and survives.
  for (const Interpretation& reading : claim.alternatives)
    for (const Correction& c : corrections)
      if (c.kind == "fact_wrong" && fact_wrong_match(c.claim, reading.text)) return true;
  return false;
}

// Every source has a capture time at or before the cutoff (and there is at least one source).
bool all_sources_stale(const Claim& claim, std::span<const std::int64_t> captured_at_ms, std::int64_t cutoff_ms) {
  if (claim.sources.empty()) return false;
  return std::ranges::all_of(claim.sources, [&](std::size_t s) {
    // A source index past the end of captured_at_ms counts as not stale, so one such source keeps
    // the claim. For example, sources {0, 3} with two capture times leave index 3 unchecked,
    // all_of is false, and the claim survives.
    return s < captured_at_ms.size() && captured_at_ms[s] <= cutoff_ms;
  });
}

// Whether the claim survives the correction; rejected sources are removed from it.
bool survives(Claim& claim, const Correction& correction, std::span<const std::int64_t> captured_at_ms) {
  // A matched fact_wrong correction always drops the claim.
  if (correction.kind == "fact_wrong") return false;
  if (correction.kind == "stale") return !all_sources_stale(claim, captured_at_ms, correction.cutoff_ms);
  if (correction.kind == "source_unsupported") {
    // A source_unsupported match drops a sourceless claim outright. Otherwise the rejected indices
    // are erased in place: sources {1, 2} with rejected {2} leave {1} and the claim stays, while
    // rejected {1, 2} leaves none and drops it.
    if (claim.sources.empty()) return false;
    std::erase_if(claim.sources, [&](std::size_t s) {
      return std::ranges::find(correction.rejected_sources, s) != correction.rejected_sources.end();
    });
    return !claim.sources.empty();
  }
  // Any other kind leaves a matched claim as it is.
  return true;
}

std::set<std::string> term_set(std::string_view text) {
  const std::vector<std::string> terms = content_terms(text);
  return {terms.begin(), terms.end()};
}

}  // namespace

// Claims are taken by value and moved into the result. A claim stays only when each correction
// either does not match it or is survived. survives can prune the claim's sources, so later
// corrections and the returned claim see the pruned list. all_of stops at the first correction
// that drops the claim.
std::vector<Claim> apply_corrections(std::vector<Claim> claims, const Ask& ask) {
  std::vector<Claim> kept;
  kept.reserve(claims.size());
  for (Claim& claim : claims) {
    if (!ask.corrections.empty() && reading_marked_wrong(claim, ask.corrections)) continue;
    const bool stays = std::ranges::all_of(ask.corrections, [&](const Correction& c) {
      return !matches(c, claim) || survives(claim, c, ask.captured_at_ms);
    });
    if (stays) kept.push_back(std::move(claim));
  }
  return kept;
}

// At least two shared terms are needed, or one when the claim has a single term. For example,
// claim terms {capital, paris} need 2, which "the capital is Paris" gives.
bool correction_relevant(std::string_view question, std::span<const std::string> texts, std::string_view claim) {
  const std::set<std::string> claim_terms = term_set(claim);
  if (claim_terms.empty()) return false;
  const std::size_t needed = std::min<std::size_t>(2, claim_terms.size());
  const auto concerns = [&](std::string_view text) {
    std::size_t shared = 0;
    for (const std::string& t : term_set(text)) shared += claim_terms.count(t);
    return shared >= needed;
  };
  return concerns(question) || std::ranges::any_of(texts, concerns);
}

std::string_view correction_conflict_text(std::string_view question) {
  std::size_t pos = 0;
  // next advances pos. A single CJK scalar anywhere in the question selects the Chinese sentence;
  // otherwise the English one is returned.
  while (pos < question.size()) {
    if (is_cjk(vesk_base::unicode::next(question, pos)))
      return "现有证据只能得出一条你之前已经纠正过的说法，所以我不能把它当作事实重复。";
  }
  return "The available evidence only supports a claim you previously corrected, so I cannot repeat it as fact.";
}

}  // namespace vesk_answer::hosted
