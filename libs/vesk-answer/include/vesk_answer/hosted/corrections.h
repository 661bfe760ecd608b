#pragma once
// The user's stored corrections at work: which concern a question, what they do to the claims of
// an answer, and the sentence given when they leave nothing to say.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_answer/records.h"

namespace vesk_answer::hosted {

// The claims that survive the corrections of `ask`, in their order: a claim stating a fact the
// user marked wrong goes, one whose sources are all stale goes, rejected sources are removed.
std::vector<Claim> apply_corrections(std::vector<Claim> claims, const Ask& ask);

// Whether a correction of `claim` concerns the question: the question, or else one of `texts`,
// shares at least min(2, number of the claim's terms) content terms with the claim.
bool correction_relevant(std::string_view question, std::span<const std::string> texts, std::string_view claim);

// The sentence of an answer that corrections left without claims, in Chinese for a question
// holding CJK characters.
std::string_view correction_conflict_text(std::string_view question);

}  // namespace vesk_answer::hosted
