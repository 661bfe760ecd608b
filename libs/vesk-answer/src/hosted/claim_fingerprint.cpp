/*
 * Walks the claim one code point at a time and appends the lower-case form of each letter or
 * digit, so "Run #2!" gives "run2".
 */
#include "vesk_answer/hosted/claim_fingerprint.h"

#include "vesk_base/unicode.h"

namespace vesk_answer::hosted {

std::string claim_fingerprint(std::string_view claim) {
  namespace unicode = vesk_base::unicode;
  std::string out;
  out.reserve(claim.size());
  std::size_t pos = 0;
  while (pos < claim.size()) {
    const char32_t c = unicode::next(claim, pos);
    if (unicode::is_alphabetic(c) || unicode::is_numeric(c)) unicode::append_lower_char(out, c);
  }
  return out;
}

}  // namespace vesk_answer::hosted
