#pragma once
// Unicode helpers over ICU: safe UTF-8 decoding, full lowercasing, character classes, scalar
// counting and white-space trimming.
//
// Invalid UTF-8 never causes undefined behaviour. The decoder replaces each maximal ill-formed
// subpart (the longest prefix of a valid sequence, or a single byte that starts none) with one
// U+FFFD REPLACEMENT CHARACTER and moves past it; every function that produces text from possibly
// invalid input does the same, so its output is always valid UTF-8. Callers that must refuse
// invalid input check `is_valid_utf8` first.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk_base::unicode {

inline constexpr char32_t kReplacement = U'\uFFFD';

// One decoded position of a UTF-8 text.
struct Scalar {
  char32_t value = kReplacement;  // the scalar, or U+FFFD for an ill-formed subpart
  std::size_t size = 0;           // bytes consumed (at least 1 unless at the end of the text)
  bool valid = false;             // false for an ill-formed subpart
};

// Decodes the scalar starting at byte `pos` (pos < text.size()); at or past the end gives size 0.
Scalar decode_at(std::string_view text, std::size_t pos) noexcept;

// Decodes the scalar at `pos` and advances `pos` past it. Call only while pos < text.size().
inline char32_t next(std::string_view text, std::size_t& pos) noexcept {
  const Scalar s = decode_at(text, pos);
  pos += s.size;
  return s.value;
}

bool is_valid_utf8(std::string_view text) noexcept;

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool is_scalar(char32_t c) noexcept { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Whole-text conversions (ill-formed subparts become U+FFFD).
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view scalars);
// Appends the UTF-8 form of `c`; a value that is not a scalar appends U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The number of Unicode scalars (each ill-formed subpart counts as one).
std::size_t count_scalars(std::string_view text) noexcept;

// Full lowercasing of a whole text (root locale, with the context rules such as final sigma).
std::string to_lower(std::string_view text);

// The full lowercase mapping of one character on its own, with no context rule: one character may
// give several (U+0130 gives "i" followed by U+0307).
std::string lower_char(char32_t c);
void append_lower_char(std::string& out, char32_t c);

// Character classes. A value that is not a scalar belongs to none of them.
bool is_white_space(char32_t c) noexcept;  // the White_Space property
bool is_alphabetic(char32_t c) noexcept;   // the Alphabetic property
bool is_numeric(char32_t c) noexcept;      // general category Nd, Nl or No
bool is_letter(char32_t c) noexcept;       // general category L*
bool is_decimal_digit(char32_t c) noexcept;  // general category Nd
// Chinese, Japanese and Korean characters of the main blocks: kana, the unified ideographs (with
// extension A), Hangul syllables and the compatibility ideographs. Text in them has no spaces
// between words.
constexpr bool is_ideographic(char32_t c) noexcept {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Trimming of Unicode white space. The views point into `text`.
std::string_view trim(std::string_view text) noexcept;
std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;

// True when the text has no scalar other than white space (an empty text included).
bool is_blank(std::string_view text) noexcept;

}  // namespace vesk_base::unicode
