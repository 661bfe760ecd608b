// Labels as a coding agent reads them. Labels come from screen text and the block is read as
// instructions: a label must not open a line or a heading of its own, nor carry a credential.

#include <string>

#include "inject/compile.h"
#include "vesk_answer/redact.h"
#include "vesk_base/unicode.h"

namespace vesk_graph::inject::detail {

namespace {

namespace unicode = vesk_base::unicode;

// C0 and C1 controls (tab, line feed, carriage return and next line among them), delete, and the
// line and paragraph separators.
constexpr bool breaks_line(char32_t c) noexcept {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string agent_text(std::string_view label) {
  const std::string redacted = vesk_answer::redact::redact(label).text;
  std::string out;
  out.reserve(redacted.size());
  bool in_run = false;
  for (std::size_t pos = 0; pos < redacted.size();) {
    const char32_t c = unicode::next(redacted, pos);
    if (breaks_line(c)) {
      if (!in_run) out.push_back(' ');
      in_run = true;
      continue;
    }
    in_run = false;
    unicode::append_utf8(out, c);
  }
  return out;
}

std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool space = unicode::is_white_space(unicode::next(text, pos));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace vesk_graph::inject::detail
