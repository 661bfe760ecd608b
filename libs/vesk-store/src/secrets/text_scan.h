#pragma once
// Small scanning helpers shared by the detectors: ASCII classes, word cores, white-space tokens.
// None of them allocates.

#include "vesk_base/unicode.h"

#include <cstddef>
#include <string_view>

namespace vesk_store::secrets::scan {

constexpr bool is_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) noexcept { return is_upper(c) || is_lower(c); }
constexpr bool is_alnum(char c) noexcept { return is_letter(c) || is_digit(c); }
// The word characters of the detectors: ASCII letters, digits, "_" and "-".
constexpr bool is_word(char c) noexcept { return is_alnum(c) || c == '_' || c == '-'; }
constexpr char to_lower(char c) noexcept { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Unicode white space removed from both ends.
inline std::string_view trim(std::string_view text) noexcept { return vesk_base::unicode::trim(text); }

// From the first word character to the last; empty when there is none.
std::string_view word_core(std::string_view text) noexcept;

// Whether `haystack` contains `needle` with ASCII letter case ignored; `needle` is given lower-case.
bool contains_nocase(std::string_view haystack, std::string_view lower_needle) noexcept;

// The tokens of a text separated by runs of Unicode white space.
class Tokens {
 public:
  explicit Tokens(std::string_view text) noexcept : text_(text) {}
  // Gives the next token; false when there is none left.
  bool next(std::string_view& token) noexcept;

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace vesk_store::secrets::scan
