// The grep terms of one golden question: its words of three characters or more, lower-cased.
#include <cstddef>

#include "vesk_base/unicode.h"
#include "vesk_daemon/cli/golden.h"

namespace vesk_daemon::cli::golden {
namespace {

namespace unicode = vesk_base::unicode;

constexpr std::size_t kShortestTerm = 3;

// ASCII letters and digits are alphabetic and numeric too.
bool is_word_character(char32_t c) {
  return c == U'_' || c == U'-' || unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

}  // namespace

std::vector<std::string> golden_terms(std::string_view question) {
  std::vector<std::string> terms;
  std::string word;
  std::size_t word_chars = 0;
  const auto end_word = [&] {
    if (word_chars >= kShortestTerm) terms.push_back(unicode::to_lower(word));
    word.clear();
    word_chars = 0;
  };
  for (std::size_t pos = 0; pos < question.size();) {
    const char32_t c = unicode::next(question, pos);
    // Ideographs and kana are alphabetic too, but a run of them is many words, not one.
    if (!unicode::is_ideographic(c) && is_word_character(c)) {
      unicode::append_utf8(word, c);
      ++word_chars;
    } else {
      end_word();
    }
  }
  end_word();
  return terms;
}

}  // namespace vesk_daemon::cli::golden
