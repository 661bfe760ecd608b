#pragma once
// The small text functions the user's corrections rest on: content terms, negation, the numbers of
// a text, and whether two texts state the same fact.

#include <string>
#include <string_view>
#include <vector>

namespace vesk_answer::hosted {

// Lower-cased words without stop words and with at most one suffix stripped, and the overlapping
// pairs of each run of CJK characters (a lone character stands for itself), in order of appearance.
std::vector<std::string> content_terms(std::string_view text);

// Whether a candidate text states the fact the user marked wrong: the same fingerprint, or, with
// the same negation and the same numbers, term sets one of which lies inside the other and shares
// at least three fifths of all terms (or equals it).
bool fact_wrong_match(std::string_view wrong, std::string_view candidate);

namespace semantic_fact_match {

// Whether the text carries a negation word (no, not, never, without, isn, wasn, didn) or one of
// the CJK negation characters.
bool negated(std::string_view text);

// The terms that hold an ASCII digit, in order, repeats included.
std::vector<std::string> numbers(const std::vector<std::string>& terms);

}  // namespace semantic_fact_match

// Whether the character is in the kana, CJK ideograph or Hangul syllable ranges.
bool is_cjk(char32_t c) noexcept;

}  // namespace vesk_answer::hosted
