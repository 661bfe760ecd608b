// Working-on questions, the chrome filter and the hand-off value.

#include "vesk_graph/question/working_on.h"

#include <algorithm>
#include <array>
#include <string>

#include "vesk_base/unicode.h"

namespace vesk_graph::ask {
namespace {

namespace unicode = vesk_base::unicode;

// Plain substring test, so a phrase matches anywhere inside the text, including inside a longer
// word.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
  return std::ranges::any_of(parts, [&](std::string_view p) { return contains(text, p); });
}

// The lower-cased words of the text, split at every character that is neither alphabetic nor
// numeric, joined by single spaces.
std::string normalised(std::string_view question) {
  const std::string lowered = unicode::to_lower(question);
  std::string out;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < lowered.size()) {
    const char32_t c = unicode::next(lowered, pos);
    if (unicode::is_alphabetic(c) || unicode::is_numeric(c)) {
      // A space is written only before a word that follows another, so the result never starts or
      // ends with a space and never holds two in a row.
      if (!in_word && !out.empty()) out += ' ';
      unicode::append_utf8(out, c);
      in_word = true;
    } else {
      in_word = false;
    }
  }
  return out;
}

}  // namespace

bool is_working_on_question(std::string_view question) {
  static constexpr std::array<std::string_view, 5> kPhrases = {
      "what was i working on", "what have i been working on", "what did i work on", "what am i working on",
      "what was i doing most recently",
  };
  static constexpr std::array<std::string_view, 2> kChinese = {"我最近在做什么", "我刚才在做什么"};
  // The English phrases are matched against the normalised question, the Chinese ones against the
  // question exactly as given.
  return contains_any(normalised(question), kPhrases) || contains_any(question, kChinese);
}

bool passes_chrome_filter(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kCodeMarkers = {
      "ask codex to do anything", "assert_eq!", "assert!(", "#[test]", "blocklist::", "prepare(&",
  };
  // Lower-casing first lets every marker below be written in lower case.
  const std::string t = unicode::to_lower(text);
  // Each of these rules refuses a text only when all of its markers appear together; one marker
  // alone passes.
  if (contains(t, "working (") && contains(t, "esc to interrupt")) return false;
  if (contains(t, "background terminal") && contains(t, "/ps") && contains(t, "/stop")) return false;
  // Only a text that begins with this, after leading whitespace, is refused.
  if (unicode::trim_start(t).starts_with("worked for ")) return false;
  if (contains_any(t, kCodeMarkers)) return false;
  if (contains(t, "handoff question") && (contains(t, "test") || contains(t, "prioritize"))) return false;
  return true;
}

std::int32_t handoff_value(std::string_view text) {
  static constexpr std::array<std::string_view, 9> kHandoff = {
      "objective", "completed", "implemented", "fixed", "verified", "next priority", "next step", "tests pass",
      "test result: ok",
  };
  static constexpr std::array<std::string_view, 7> kCode = {"assert_", "#[test]", " let ", " fn ", "::", "{", "}"};
  const std::string t = unicode::to_lower(text);
  std::int32_t score = 0;
  // Each marker counts once however often it appears: "Fixed it; next step: {x}" scores 3 + 3 for
  // the two phrases, then minus 2 each for "{" and "}", giving 2.
  for (std::string_view p : kHandoff) score += contains(t, p) ? 3 : 0;
  for (std::string_view p : kCode) score -= contains(t, p) ? 2 : 0;
  return score;
}

}  // namespace vesk_graph::ask
