// Turning a question into full-text terms. Space-separated words become word terms; runs of
// ideographic characters (Chinese, Japanese and Korean text has no spaces between words) become
// overlapping trigrams, which the trigram index matches directly.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_base/unicode.h"
#include "vesk_store/knowledge/search.h"

namespace vesk_store::knowledge {

namespace {

namespace uni = vesk_base::unicode;

using uni::is_ideographic;

// White space and ASCII punctuation end a word; hyphens and low lines belong to it (snake_case,
// kebab-case), as does everything else.
bool is_separator(char32_t c) noexcept {
  if (uni::is_white_space(c)) return true;
  if (c == U'-' || c == U'_') return false;
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool is_stopword(std::string_view word) {
  const std::string lower = uni::to_lower(word);
  return std::find(FTS_STOPWORDS.begin(), FTS_STOPWORDS.end(), lower) != FTS_STOPWORDS.end();
}

}  // namespace

std::string quote_fts_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::vector<std::string> fts_terms(std::string_view query) {
  std::vector<std::string> words;
  std::vector<std::u32string> runs;
  std::string word;
  std::u32string run;

  auto end_word = [&] {
    if (uni::count_scalars(word) >= MIN_QUERY_CHARS && !is_stopword(word)) words.push_back(word);
    word.clear();
  };
  auto end_run = [&] {
    if (!run.empty()) runs.push_back(std::move(run));
    run.clear();
  };

  std::size_t pos = 0;
  while (pos < query.size()) {
    const char32_t c = uni::next(query, pos);
    if (is_ideographic(c)) {
      end_word();
      run.push_back(c);
      continue;
    }
    end_run();
    if (is_separator(c)) {
      end_word();
    } else {
      uni::append_utf8(word, c);
    }
  }
  end_word();
  end_run();

  std::stable_sort(runs.begin(), runs.end(),
                   [](const std::u32string& a, const std::u32string& b) { return a.size() > b.size(); });

  std::vector<std::string> terms;
  terms.reserve(std::max(words.size(), MAX_FTS_TERMS));
  for (const std::string& w : words) terms.push_back(quote_fts_string(w));
  for (const std::u32string& r : runs) {
    for (std::size_t i = 0; i + 3 <= r.size() && terms.size() < MAX_FTS_TERMS; ++i) {
      terms.push_back(quote_fts_string(uni::encode(std::u32string_view(r).substr(i, 3))));
    }
  }
  if (terms.size() > MAX_FTS_TERMS) terms.resize(MAX_FTS_TERMS);
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  return terms;
}

}  // namespace vesk_store::knowledge
