// Content terms, negation, numbers and the same-fact test.

#include "vesk_answer/hosted/terms.h"

#include <algorithm>
#include <array>
#include <set>

#include "vesk_answer/hosted/claim_fingerprint.h"
#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {
namespace {

namespace unicode = vesk_base::unicode;

// Words are compared after lowering and before suffix stripping, so "being" is dropped whole
// rather than cut to "be".
constexpr std::array<std::string_view, 22> kStopWords = {
    "a",   "an",  "is",  "be",  "to",   "of",   "in",   "on",   "at",   "by",   "it",
    "the", "are", "was", "for", "and", "were", "been", "with", "that", "this", "being",
};

bool is_alphanumeric(char32_t c) { return unicode::is_alphabetic(c) || unicode::is_numeric(c); }

// At most one suffix, by the first rule that applies; lengths in bytes.
void strip_suffix(std::string& word) {
  struct Rule {
    std::size_t min_length;
    std::string_view suffix;
  };
  // Rules are tried in this order and the first match wins. "walking" (7 bytes) loses "ing" and
  // becomes "walk". "watches" (7) loses "es" and becomes "watch". "boxes" (5) is too short for
  // "es" and "s" and stays. "cats" stays too.
  static constexpr std::array<Rule, 7> kRules = {{
      {8, "ingly"},
      {7, "edly"},
      {7, "ment"},
      {6, "ing"},
      {5, "ed"},
      {7, "es"},
      {6, "s"},
  }};
  for (const Rule& rule : kRules) {
    if (word.size() >= rule.min_length && word.ends_with(rule.suffix)) {
      word.resize(word.size() - rule.suffix.size());
      return;
    }
  }
}

// The writer holds one pending alphabetic word and one pending CJK run. The caller finishes one
// kind whenever the other begins, so terms come out in text order.
class TermWriter {
 public:
  explicit TermWriter(std::vector<std::string>& out) : out_(out) {}

  void letter(char32_t c) { unicode::append_utf8(word_, c); }
  void cjk(char32_t c) { cjk_.push_back(c); }

  void finish_word() {
    if (word_.empty()) return;
    // Lowering comes first so that "The" matches the stop word "the".
    std::string lowered = unicode::to_lower(word_);
    word_.clear();
    if (std::ranges::find(kStopWords, lowered) != kStopWords.end()) return;
    strip_suffix(lowered);
    out_.push_back(std::move(lowered));
  }

  void finish_cjk() {
    // A lone CJK character is one term. A longer run becomes overlapping pairs, so ABC gives AB
    // and BC. An empty run adds nothing.
    if (cjk_.size() == 1) {
      out_.push_back(unicode::encode(cjk_));
    } else {
      for (std::size_t i = 0; i + 1 < cjk_.size(); ++i) out_.push_back(unicode::encode(cjk_.substr(i, 2)));
    }
    cjk_.clear();
  }

 private:
  std::vector<std::string>& out_;
  std::string word_;
  std::u32string cjk_;
};

std::set<std::string> term_set(const std::vector<std::string>& terms) { return {terms.begin(), terms.end()}; }

}  // namespace

bool is_cjk(char32_t c) noexcept {
  // These are the kana, the CJK ideograph blocks and the Hangul syllables; any other script goes
  // through the word path.
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// A CJK character ends any pending word. Any other character ends a pending CJK run. Letters and
// digits extend the word, and everything else ends it. For example, "Paris is" yields just
// "paris": "is" is a stop word, and "paris" is too short for the "s" rule.
std::vector<std::string> content_terms(std::string_view text) {
  std::vector<std::string> terms;
  TermWriter writer(terms);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = unicode::next(text, pos);
    if (is_cjk(c)) {
      writer.finish_word();
      writer.cjk(c);
      continue;
    }
    writer.finish_cjk();
    if (is_alphanumeric(c)) writer.letter(c);
    else writer.finish_word();
  }
  writer.finish_word();
  writer.finish_cjk();
  return terms;
}

namespace semantic_fact_match {

// Four listed CJK characters mark negation on their own. English words are split at every
// non-alphanumeric, so "isn't" gives "isn" and "t", and "isn" is in the list.
bool negated(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kWords = {"no", "not", "isn", "wasn", "didn", "never", "without"};
  std::string word;
  const auto word_ends = [&] {
    const bool hit = std::ranges::find(kWords, word) != kWords.end();
    word.clear();
    return hit;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = unicode::next(text, pos);
    if (c == U'\u4E0D' || c == U'\u6CA1' || c == U'\u7121' || c == U'\u65E0') return true;
    if (is_alphanumeric(c)) {
      // Only ASCII capitals are lowered; the negation words are ASCII.
      if (c >= 'A' && c <= 'Z') word.push_back(static_cast<char>(c - 'A' + 'a'));
      else unicode::append_utf8(word, c);
    } else if (word_ends()) {
      return true;
    }
  }
  // The last word has no following separator, so it is checked here.
  return word_ends();
}

// Terms with any ASCII digit are kept in order with duplicates. The comparison of these lists
// therefore needs the same numbers in the same order and count.
std::vector<std::string> numbers(const std::vector<std::string>& terms) {
  std::vector<std::string> out;
  for (const std::string& term : terms)
    if (std::ranges::any_of(term, [](char c) { return c >= '0' && c <= '9'; })) out.push_back(term);
  return out;
}

}  // namespace semantic_fact_match

// The rules are, in order: equal fingerprints match; otherwise both sides need terms, the same
// negation, the same numbers, and every term of the smaller set shared. For example, sets of 3 and
// 4 sharing 3 give a union of 4, and 5·3 ≥ 3·4 matches. Sets of 2 and 3 sharing 2 fail, since
// fewer than 3 are shared and the sets differ.
bool fact_wrong_match(std::string_view wrong, std::string_view candidate) {
  if (claim_fingerprint(wrong) == claim_fingerprint(candidate)) return true;
  const std::vector<std::string> a = content_terms(wrong);
  const std::vector<std::string> b = content_terms(candidate);
  if (a.empty() || b.empty()) return false;
  if (semantic_fact_match::negated(wrong) != semantic_fact_match::negated(candidate)) return false;
  if (semantic_fact_match::numbers(a) != semantic_fact_match::numbers(b)) return false;
  const std::set<std::string> sa = term_set(a);
  const std::set<std::string> sb = term_set(b);
  std::size_t shared = 0;
  for (const std::string& t : sa) shared += sb.count(t);
  const std::size_t small = std::min(sa.size(), sb.size());
  const std::size_t all = sa.size() + sb.size() - shared;
  if (small < 2 || shared != small) return false;
  return shared == all || (shared >= 3 && 5 * shared >= 3 * all);
}

}  // namespace vesk_answer::hosted
