#include "vesk_base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_base::unicode {
namespace {

struct DecodeCase {
  const char* name;
  std::string input;
  std::u32string expected;
};

// Ill-formed input: each maximal ill-formed subpart gives exactly one U+FFFD.
TEST(Unicode, DecodeReplacesEachMaximalIllFormedSubpart) {
  const std::vector<DecodeCase> cases = {
      {"ascii", "ab", U"ab"},
      {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600"},
      {"stray continuation", "a\x80z", U"a\uFFFDz"},
      {"overlong C0", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong E0", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate ED A0", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 never used", "\xF5", U"\uFFFD"},
      {"truncated three-byte at end", "x\xE2\x82", U"x\uFFFD"},
      {"truncated four-byte then ascii", "\xF0\x9F\x98z", U"\uFFFDz"},
      {"lead then lead", "\xC3\xC3\xA9", U"\uFFFD\u00E9"},
      {"FF", "\xFF\xFE", U"\uFFFD\uFFFD"},
      {"nul kept", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.input), c.expected) << c.name;
    EXPECT_EQ(count_scalars(c.input), c.expected.size()) << c.name;
    const bool valid = c.expected.find(kReplacement) == std::u32string::npos;
    EXPECT_EQ(is_valid_utf8(c.input), valid) << c.name;
    // The re-encoded text is always valid UTF-8.
    EXPECT_TRUE(is_valid_utf8(encode(decode(c.input)))) << c.name;
  }
}

TEST(Unicode, DecodeAtNeverReadsPastTheEnd) {
  const std::string text = "\xE2\x82";
  const Scalar s = decode_at(std::string_view(text.data(), 1), 0);
  EXPECT_FALSE(s.valid);
  EXPECT_EQ(s.size, 1u);
  EXPECT_EQ(decode_at(text, 5).size, 0u);
}

TEST(Unicode, AppendUtf8ReplacesNonScalars) {
  std::string out;
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  append_utf8(out, U'\U0010FFFF');
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

TEST(Unicode, ToLowerIsFullAndContextual) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello WORLD 42", "hello world 42"},
      {"\u00C9COLE", "\u00E9cole"},
      {"\u0130stanbul", "i\u0307stanbul"},     // capital I with dot above: two characters
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma at the end of a word
      {"\u03A3\u0391", "\u03C3\u03B1"},        // not final
      {"\u1E9E", "\u00DF"},                    // capital sharp s
      {"\u0421\u0415\u041A\u0420\u0415\u0422", "\u0441\u0435\u043A\u0440\u0435\u0442"},
      {"\U00010400", "\U00010428"},            // Deseret, outside the BMP
      {"A\xFF" "B", "a\uFFFD" "b"},           // ill-formed bytes become U+FFFD
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_lower(input), expected) << input;
}

TEST(Unicode, LowerCharHasNoContextRule) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {U'A', "a"},
      {U'z', "z"},
      {U'\u0130', "i\u0307"},
      {U'\u03A3', "\u03C3"},  // alone, sigma is never final
      {U'\u00C5', "\u00E5"},
      {U'\u2160', "\u2170"},  // Roman numeral one
      {U'\u00DF', "\u00DF"},  // already lower case
      {U'7', "7"},
      {0xD800, "\uFFFD"},
  };
  for (const auto& [c, expected] : cases) EXPECT_EQ(lower_char(c), expected) << static_cast<unsigned>(c);
}

TEST(Unicode, CharacterClasses) {
  struct Case {
    char32_t c;
    bool white, alpha, numeric, letter, digit;
  };
  const std::vector<Case> cases = {
      {U' ', true, false, false, false, false},
      {U'\t', true, false, false, false, false},
      {U'\u0085', true, false, false, false, false},
      {U'\u00A0', true, false, false, false, false},
      {U'\u1680', true, false, false, false, false},
      {U'\u2007', true, false, false, false, false},
      {U'\u2028', true, false, false, false, false},
      {U'\u202F', true, false, false, false, false},
      {U'\u3000', true, false, false, false, false},
      {U'\u200B', false, false, false, false, false},  // zero width space is not White_Space
      {U'\u180E', false, false, false, false, false},  // Mongolian vowel separator left White_Space
      {U'a', false, true, false, true, false},
      {U'\u00E9', false, true, false, true, false},
      {U'\u4E2D', false, true, false, true, false},    // CJK ideograph
      {U'\u0345', false, true, false, false, false},   // combining iota: Alphabetic, not a letter
      {U'\u2160', false, true, true, false, false},    // Roman numeral: Alphabetic and Nl
      {U'5', false, false, true, false, true},
      {U'\u0665', false, false, true, false, true},    // Arabic-Indic five
      {U'\u00BD', false, false, true, false, false},   // one half: No
      {U'\u0301', false, false, false, false, false},  // combining acute: not alphabetic
      {U'_', false, false, false, false, false},
      {U'\U0001F600', false, false, false, false, false},
      {0xDC00, false, false, false, false, false},
      {0x110000, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const auto code = static_cast<unsigned>(c.c);
    EXPECT_EQ(is_white_space(c.c), c.white) << std::hex << code;
    EXPECT_EQ(is_alphabetic(c.c), c.alpha) << std::hex << code;
    EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << code;
    EXPECT_EQ(is_letter(c.c), c.letter) << std::hex << code;
    EXPECT_EQ(is_decimal_digit(c.c), c.digit) << std::hex << code;
  }
}

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  a b  ", "a b"},
      {"\u3000\u00A0x\u2029\n", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},   // zero width space stays
      {" \t\r\n ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},                   // an ill-formed byte is not white space
      {"x\xE2\x80", "x\xE2\x80"},           // a truncated sequence at the end is kept
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim(input), expected) << input;
  EXPECT_EQ(trim_start("  a  "), "a  ");
  EXPECT_EQ(trim_end("  a  "), "  a");
  EXPECT_TRUE(is_blank(" \u2003\t"));
  EXPECT_FALSE(is_blank(" .\t"));
}

}  // namespace
}  // namespace vesk_base::unicode
