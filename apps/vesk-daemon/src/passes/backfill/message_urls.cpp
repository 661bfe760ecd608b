// The URLs a coding agent's message mentions.
#include <string>
#include <vector>

#include "vesk_base/unicode.h"
#include "vesk_daemon/passes/backfill.h"

namespace vesk_daemon {

namespace {

// A URL may contain ASCII letters, digits and the listed punctuation. Any other byte, including
// every byte of a non-ASCII character, ends it.
bool url_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

void take_url(std::string_view word, std::vector<std::string>& out) {
  if (!word.starts_with("http://") && !word.starts_with("https://")) return;
  std::size_t end = 0;
  while (end < word.size() && url_char(word[end])) ++end;
  std::string_view url = word.substr(0, end);
  while (!url.empty() && std::string_view(",.!):;]").find(url.back()) != std::string_view::npos) {
    url.remove_suffix(1);
  }
  if (!url.empty()) out.emplace_back(url);
}

}  // namespace

// The text is decoded one code point at a time, so Unicode white space also separates words. at
// marks where that code point began, so the word ends before it.
std::vector<std::string> urls_in(std::string_view text) {
  std::vector<std::string> urls;
  std::size_t pos = 0;
  std::size_t word_start = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = vesk_base::unicode::next(text, pos);
    if (vesk_base::unicode::is_white_space(c)) {
      take_url(text.substr(word_start, at - word_start), urls);
      word_start = pos;
    }
  }
  // The text after the last white space is still a word, and it is checked here.
  take_url(text.substr(word_start), urls);
  return urls;
}

}  // namespace vesk_daemon
